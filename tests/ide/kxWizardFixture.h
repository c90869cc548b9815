#pragma once
// Shared set-up of the wizard suites: a private registry, an installation with templates of our
// own, and the recording design services.

#include "kxDesignServices.h"
#include "kxPluginReg.h"
#include "kxRegistry.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

namespace kxtest {

class WizardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("KX_REGISTRY_DIR", registryDir.Path().toUtf8());
    }
    void TearDown() override { qunsetenv("KX_REGISTRY_DIR"); }

    /// Writes the installation key naming `commonDir`.
    static void Install(const QString &commonDir)
    {
        kx::TRegistry reg(kx::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kx::KXPH_INSTALLATION_KEY, true));
        reg.WriteString(QStringLiteral("CommonFileDir"), commonDir);
    }

    /// A template file below the installation's package/C++ template folder.
    void Template(const QString &name, const QByteArray &content, const QString &root = QStringLiteral("Plugin.BPL"))
    {
        WriteFile(install.Path() + QStringLiteral("Templates/") + root + QStringLiteral("/CBuilder/") + name, content);
    }

    /// Both template roots exist and the key names them.
    void InstallTemplates()
    {
        QDir().mkpath(install.Path() + QStringLiteral("Templates/Plugin.BPL/CBuilder"));
        QDir().mkpath(install.Path() + QStringLiteral("Templates/Plugin.DLL/CBuilder"));
        Install(install.Path());
    }

    static QByteArray Read(const QString &fileName)
    {
        QFile f(fileName);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName.toStdString();
        return f.readAll();
    }

    kx::TkxProjectOptions Options(const QString &folder) const
    {
        kx::TkxProjectOptions o;
        o.ProjectFolder = folder;
        o.ProjectName = QStringLiteral("Tools");
        o.PluginClassName = QStringLiteral("TToolsPlugin");
        o.Description = QStringLiteral("Tool box");
        o.PluginID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        o.SubSystemID = QStringLiteral("{66666666-7777-8888-9999-000000000000}");
        o.Author = QStringLiteral("Ann");
        o.Version = QStringLiteral("2.1");
        return o;
    }

    TempFolder registryDir;
    TempFolder install;
    TempFolder projects;
    kx::TkxRecordingDesignServices services;
};

} // namespace kxtest
