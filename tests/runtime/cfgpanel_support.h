#pragma once
// A configuration panel on a manager with a registry or INI store in temporary folders.

#include "kxDialogs.h"
#include "kxIniFile.h"
#include "kxPluginCfgForm.h"
#include "kxPluginCfgPanel.h"
#include "kxRegistry.h"
#include "kxTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace kxtest {

class PanelTest : public ::testing::Test {
protected:
    static inline const QString kRegistryLocation = QStringLiteral("HKEY_CURRENT_USER\\Software\\Test\\Plugins");

    PanelTest()
    {
        qputenv("KX_REGISTRY_DIR", registry.Path().toUtf8());
        manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    }
    ~PanelTest() override { qunsetenv("KX_REGISTRY_DIR"); }

    kx::TkxPSCPanelProperties &Props() { return *panel.Properties(); }
    QTableWidget &List() { return *Props().ListView(); }

    /// An (empty) module file in the plugin folder.
    QString Module(const QString &name)
    {
        WriteFile(plugins.File(name), "module");
        return plugins.File(name);
    }
    /// The manager reads `content` as its INI store "store.ini" in the plugin folder.
    void UseIni(const QByteArray &content)
    {
        WriteFile(plugins.File("store.ini"), content);
        UseStore(kx::cfgIniFile, QStringLiteral("store.ini"));
    }
    void UseStore(kx::TkxConfigType type, const QString &location)
    {
        manager.PluginInitSettings()->SetConfigType(type);
        manager.PluginInitSettings()->SetConfigLocation(location);
    }
    /// Writes registry values below the test location's subkey `key`.
    void WriteKey(const QString &key, const QList<std::pair<QString, QVariant>> &values)
    {
        WriteRegistryValues(QStringLiteral("\\Software\\Test\\Plugins\\") + key, values);
    }
    /// Subkey names below the test location.
    QStringList RegistryKeys()
    {
        kx::TRegistry reg(kx::HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Test\\Plugins")) ? reg.GetKeyNames() : QStringList();
    }
    /// Shows the panel with the manager attached.
    void Attach(int width = 400, int height = 200)
    {
        panel.resize(width, height);
        panel.show();
        Props().SetPluginManager(&manager);
    }
    QStringList Captions()
    {
        QStringList out;
        for (int r = 0; r < List().rowCount(); ++r)
            out << List().item(r, 0)->text();
        return out;
    }
    void SelectRow(int row) { List().setCurrentCell(row, 0); }
    /// Toggles the check box of a row the way a user does with the keyboard.
    void ToggleRow(int row)
    {
        SelectRow(row);
        QTest::keyClick(&List(), Qt::Key_Space);
    }
    /// Answers the next registration dialog by typing `fileName` and pressing OK.
    static std::function<int(QDialog &)> TypeAndOk(const QString &fileName)
    {
        return [fileName](QDialog &d) {
            auto &dialog = static_cast<kx::TfrmNewRegistration &>(d);
            QTest::keyClicks(dialog.edFileName, fileName);
            return int(kx::mrOk);
        };
    }

    TempFolder registry;
    TempFolder plugins;
    kx::TkxPluginManager manager;
    kx::TkxPluginConfigPanel panel;
};

} // namespace kxtest
