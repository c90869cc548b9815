#pragma once
// The settings object of the example: a component whose published properties the serializer
// writes and reads without any code of its own.

#include "kxComponent.h"
#include "kxStringList.h"

namespace xmlsettings {

class TAppSettings : public kx::TComponent {
    Q_OBJECT
public:
    enum TTheme { thLight, thDark, thSystem };
    Q_ENUM(TTheme)

private:
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(TTheme Theme READ Theme WRITE SetTheme)
    Q_PROPERTY(bool AutoSave READ AutoSave WRITE SetAutoSave)
    Q_PROPERTY(int AutoSaveMinutes READ AutoSaveMinutes WRITE SetAutoSaveMinutes)
    Q_PROPERTY(double Zoom READ Zoom WRITE SetZoom)
    Q_PROPERTY(kx::TStringList *RecentFiles READ RecentFiles WRITE SetRecentFiles)
    // Values equal to these defaults are not written.
    Q_CLASSINFO("kx:default:Theme", "thSystem")
    Q_CLASSINFO("kx:default:AutoSave", "true")
    Q_CLASSINFO("kx:default:AutoSaveMinutes", "10")

public:
    explicit TAppSettings(kx::TComponent *owner = nullptr) : TComponent(owner)
    {
        m_recentFiles = new kx::TStringList;
        m_recentFiles->setParent(this);
    }

    /// Name shown in the title bar.
    QString UserName() const { return m_userName; }
    void SetUserName(const QString &value) { m_userName = value; }
    /// Colour scheme.
    TTheme Theme() const { return m_theme; }
    void SetTheme(TTheme value) { m_theme = value; }
    /// Whether open documents are saved periodically.
    bool AutoSave() const { return m_autoSave; }
    void SetAutoSave(bool value) { m_autoSave = value; }
    /// Minutes between two automatic saves.
    int AutoSaveMinutes() const { return m_autoSaveMinutes; }
    void SetAutoSaveMinutes(int value) { m_autoSaveMinutes = value; }
    /// Zoom factor of the editor.
    double Zoom() const { return m_zoom; }
    void SetZoom(double value) { m_zoom = value; }
    /// Most recently opened files, newest first (owned).
    kx::TStringList *RecentFiles() const { return m_recentFiles; }
    void SetRecentFiles(kx::TStringList *value) { m_recentFiles->Assign(value); }

private:
    QString m_userName;
    TTheme m_theme = thSystem;
    bool m_autoSave = true;
    int m_autoSaveMinutes = 10;
    double m_zoom = 1.0;
    kx::TStringList *m_recentFiles;
};

} // namespace xmlsettings
