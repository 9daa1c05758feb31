// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProfileSettings.h"

#include "MessageDialog.h"
#include "XmlDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QStandardPaths>
#include <QWidget>
#include <memory>

namespace quenda::profiles {

using namespace quenda::platform;

namespace {

// These element and attribute names of the settings file are shared by reading and writing.
const QString kRoot = QStringLiteral("UserSettings");
const QString kProfile = QStringLiteral("Profile");
const QString kName = QStringLiteral("name");
const QString kDefault = QStringLiteral("default");
const QString kEventSettings = QStringLiteral("EventSettings");
const QString kEvent = QStringLiteral("Event");
const QString kVisualAppearance = QStringLiteral("VisualAppearance");
const QString kBurnStructure = QStringLiteral("BurnStructure");
const QString kRequester = QStringLiteral("Requester");

// The function-local statics are made on first call and live until the program ends; the profile
// is null until LoadUserSettings runs.
std::unique_ptr<TProfile> &Profile()
{
    static std::unique_ptr<TProfile> profile;
    return profile;
}

TWindowGeometry &Geometry()
{
    static TWindowGeometry geometry;
    return geometry;
}

// The handler is empty until SetProfileChangedHandler sets it.
std::function<void()> &ProfileChangedHandler()
{
    static std::function<void()> handler;
    return handler;
}

uint16_t ReadViewStyle(const QDomElement &element, const QString &name)
{
    // ReadInt32Attribute can throw for a missing or unreadable value; the range check below adds
    // the uint16_t limit.
    const int32_t value = ReadInt32Attribute(element, name);
    // -1 and 65536 throw, and 3 gives 3.
    if (value < 0 || value > 0xFFFF)
        throw XmlError(QStringLiteral("Der Wert \"%1\" des Attributs \"%2\" ist ungültig.").arg(value).arg(name));
    return static_cast<uint16_t>(value);
}

// Window attributes are written only once the program has closed; absent or unreadable ones keep
// their defaults.
void ReadGeometryAttribute(const QDomElement &root, const QString &name, int32_t &value)
{
    if (!root.hasAttribute(name))
        return;
    try {
        // Any XmlError is swallowed and value keeps what it had, because the assignment happens
        // only when the read returns.
        value = ReadInt32Attribute(root, name);
    } catch (const XmlError &) {
    }
}

TWindowGeometry ReadGeometry(const QDomElement &root)
{
    // The geometry starts from TWindowGeometry's defaults, and only attributes that are present
    // and readable overwrite them.
    TWindowGeometry geometry;
    ReadGeometryAttribute(root, QStringLiteral("WindowHeight"), geometry.WindowHeight);
    ReadGeometryAttribute(root, QStringLiteral("WindowWidth"), geometry.WindowWidth);
    ReadGeometryAttribute(root, QStringLiteral("WindowState"), geometry.WindowState);
    ReadGeometryAttribute(root, QStringLiteral("WindowLeft"), geometry.WindowLeft);
    ReadGeometryAttribute(root, QStringLiteral("WindowTop"), geometry.WindowTop);
    // Per ApplyGeometry, 0 is normal, 1 minimised and 2 maximised; any other stored value, such as
    // 5, falls back to normal.
    if (geometry.WindowState < 0 || geometry.WindowState > 2)
        geometry.WindowState = 0;
    return geometry;
}

void ApplyGeometry(QWidget *window, const TWindowGeometry &geometry)
{
    if (!window)
        return;
    // Size and position are set before the state, so they describe the window as it is when not
    // minimised or maximised.
    window->resize(geometry.WindowWidth, geometry.WindowHeight);
    window->move(geometry.WindowLeft, geometry.WindowTop);
    switch (geometry.WindowState) {
    case 1:
        window->setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        window->setWindowState(Qt::WindowMaximized);
        break;
    default:
        window->setWindowState(Qt::WindowNoState);
        break;
    }
}

int32_t StateOf(const QWidget *window)
{
    // Minimised is tested first, so a state with both flags gives 1.
    if (window->windowState() & Qt::WindowMinimized)
        return 1;
    if (window->windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

// A free name beside the settings file for keeping a file that could not be read.
QString BackupPath(const QString &path)
{
    QString candidate = path + QStringLiteral(".bak");
    // If UserSettings.xml.bak exists, the next tries are UserSettings.xml.bak.2, then
    // UserSettings.xml.bak.3, and so on.
    for (int number = 2; QFileInfo::exists(candidate); ++number)
        candidate = path + QStringLiteral(".bak.%1").arg(number);
    return candidate;
}

void RecoverFromBrokenFile(const QString &path, const QString &reason, QWidget *parent)
{
    const QString backup = BackupPath(path);
    QString text = QStringLiteral("Die Benutzereinstellungen konnten nicht gelesen werden.\n%1\n").arg(reason);
    // Once the file is renamed, the next save writes a new file; if the rename fails, the broken
    // file stays at its path.
    if (QFile::rename(path, backup))
        text += QStringLiteral("Die Datei wurde unverändert als \"%1\" gesichert. ").arg(backup);
    else
        text += QStringLiteral("Die Datei konnte nicht gesichert werden und bleibt unverändert. ");
    text += QStringLiteral("Quenda verwendet jetzt ein neues Profil \"Default\" mit den Standardeinstellungen.");
    MessageDlg(text, TMsgDlgType::mtWarning, mbOK, parent);
}

// Earlier versions kept the file one folder deeper ($XDG_CONFIG_HOME/Quenda/Quenda); it moves to
// the documented place once. A file already there wins and the old one is left alone.
void MoveFromEarlierPlace(const QString &path)
{
    const QString earlierFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quenda/Quenda");
    const QString earlier = earlierFolder + QStringLiteral("/UserSettings.xml");
    // Nothing happens when a file already exists at the target or there is no file at the earlier
    // place.
    if (QFileInfo::exists(path) || !QFileInfo::exists(earlier))
        return;
    // The target's folder is made first, since a rename into a missing folder fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFile::rename(earlier, path))
        QDir().rmdir(earlierFolder); // only when empty
    else
        QFile::copy(earlier, path);
}

// Says once that the default was not among the profiles, and writes the new default so that
// the next start does not say it again.
void AdoptFirstProfileAsDefault(const QString &path, const QString &missing, const QString &first, QWidget *parent)
{
    QString text = QStringLiteral("Das Standardprofil \"%1\" ist in den Benutzereinstellungen \"%2\" nicht "
                                  "vorhanden. Quenda verwendet stattdessen das erste Profil \"%3\" als Standardprofil.")
                       .arg(missing, path, first);
    try {
        // The file is read again from disk and only its default attribute is changed before
        // saving.
        QDomDocument document = LoadXmlFile(path);
        QDomElement root = document.documentElement();
        WriteTextAttribute(root, kDefault, first);
        SaveXmlFile(document, path);
    } catch (const XmlError &error) {
        // A failed save is added to the same text, so the user sees a single message.
        text += QStringLiteral("\nDie Änderung konnte nicht gespeichert werden.\n%1").arg(error.message());
    }
    MessageDlg(text, TMsgDlgType::mtWarning, mbOK, parent);
}

} // namespace

TProfile *CurrentProfile()
{
    // This is null before LoadUserSettings and after FreeCurrentProfile; LoadProfile and
    // LoadUserSettings replace the object, so pointers to the old one become invalid.
    return Profile().get();
}

const TWindowGeometry &WindowGeometry()
{
    return Geometry();
}

QString UserSettingsFile()
{
    // The path is fixed below the generic config location; its folder may not exist yet, and
    // MoveFromEarlierPlace and SaveCurrentProfile create it before writing.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quenda/UserSettings.xml");
}

QDomElement FindProfileElement(const QDomElement &root, const QString &name)
{
    for (QDomElement element = root.firstChildElement(kProfile); !element.isNull();
         element = element.nextSiblingElement(kProfile)) {
        // The first match wins; the hasAttribute test keeps a Profile without a name from matching
        // an empty name, so default="" finds only an element with name="".
        if (element.attribute(kName) == name && element.hasAttribute(kName))
            return element;
    }
    // A null element means no profile has that name.
    return {};
}

QDomElement CreateProfileElement(QDomDocument &document, const TProfile &profile)
{
    QDomElement element = document.createElement(kProfile);
    WriteTextAttribute(element, kName, profile.ProfileName);

    QDomElement events = document.createElement(kEventSettings);
    // Events are written in the order of profile.Events without an id, and ReadProfileElement
    // reads them back by position, so order is the only link between an event and its settings.
    for (const TEventSettings &settings : profile.Events) {
        QDomElement event = document.createElement(kEvent);
        WriteBoolAttribute(event, QStringLiteral("IsEventMsgShown"), settings.IsEventMsgShown);
        WriteBoolAttribute(event, QStringLiteral("IsEventSndPlayed"), settings.IsEventSndPlayed);
        WriteTextAttribute(event, QStringLiteral("EventSndPath"), settings.EventSndPath);
        events.appendChild(event);
    }
    element.appendChild(events);

    QDomElement visual = document.createElement(kVisualAppearance);
    QDomElement burnStructure = document.createElement(kBurnStructure);
    WriteBoolAttribute(burnStructure, QStringLiteral("IsBurnStructure_tvShown"), profile.BurnStructure_tvShown);
    WriteIntAttribute(burnStructure, QStringLiteral("BurnStructure_tvViewStyle"), profile.BurnStructure_tvViewStyle);
    WriteIntAttribute(burnStructure, QStringLiteral("BurnStructure_tvWidth"), profile.BurnStructure_tvWidth);
    visual.appendChild(burnStructure);
    QDomElement requester = document.createElement(kRequester);
    WriteBoolAttribute(requester, QStringLiteral("IsRequester_tvShown"), profile.Requester_tvShown);
    WriteIntAttribute(requester, QStringLiteral("Requester_tvViewStyle"), profile.Requester_tvViewStyle);
    WriteIntAttribute(requester, QStringLiteral("Requester_tvWidth"), profile.Requester_tvWidth);
    visual.appendChild(requester);
    element.appendChild(visual);
    return element;
}

// Any missing child or bad attribute throws XmlError from the helpers, so callers get either the
// whole profile or none.
TProfile ReadProfileElement(const QDomElement &element)
{
    TProfile profile;
    profile.ProfileName = ReadTextAttribute(element, kName);

    const QDomElement events = RequireChildElement(element, kEventSettings);
    // Exactly kEventCount Event children are read, by index, from the EventSettings element.
    for (int id = 0; id < kEventCount; ++id) {
        const QDomElement event = ChildElementAt(events, id);
        TEventSettings &settings = profile.EventSettings(id);
        settings.IsEventMsgShown = ReadBoolAttribute(event, QStringLiteral("IsEventMsgShown"));
        settings.IsEventSndPlayed = ReadBoolAttribute(event, QStringLiteral("IsEventSndPlayed"));
        settings.EventSndPath = ReadTextAttribute(event, QStringLiteral("EventSndPath"));
    }

    const QDomElement visual = RequireChildElement(element, kVisualAppearance);
    const QDomElement burnStructure = RequireChildElement(visual, kBurnStructure);
    profile.BurnStructure_tvShown = ReadBoolAttribute(burnStructure, QStringLiteral("IsBurnStructure_tvShown"));
    profile.BurnStructure_tvViewStyle = ReadViewStyle(burnStructure, QStringLiteral("BurnStructure_tvViewStyle"));
    profile.BurnStructure_tvWidth = ReadInt32Attribute(burnStructure, QStringLiteral("BurnStructure_tvWidth"));
    const QDomElement requester = RequireChildElement(visual, kRequester);
    profile.Requester_tvShown = ReadBoolAttribute(requester, QStringLiteral("IsRequester_tvShown"));
    profile.Requester_tvViewStyle = ReadViewStyle(requester, QStringLiteral("Requester_tvViewStyle"));
    profile.Requester_tvWidth = ReadInt32Attribute(requester, QStringLiteral("Requester_tvWidth"));
    return profile;
}

void LoadUserSettings(QWidget *mainWindow)
{
    // Defaults are set first, so a missing or broken file leaves a new profile and default
    // geometry.
    Geometry() = TWindowGeometry{};
    Profile() = std::make_unique<TProfile>();

    const QString path = UserSettingsFile();
    // The move happens before the existence check so that a moved file is read at once.
    MoveFromEarlierPlace(path);
    if (QFileInfo::exists(path)) {
        try {
            const QDomDocument document = LoadXmlFile(path);
            const QDomElement root = document.documentElement();
            // Geometry is read here but stored only after the profile has been read, so a broken
            // profile also leaves the default geometry.
            const TWindowGeometry geometry = ReadGeometry(root);
            const QString defaultName = root.attribute(kDefault);
            QDomElement element = FindProfileElement(root, defaultName);
            // A default that names no profile leaves the profiles good: the first one takes its place.
            const bool defaultMissing = element.isNull();
            // With default="Work" and profiles "Home" and "Office", "Home" is used and then
            // written as the new default.
            if (defaultMissing)
                element = root.firstChildElement(kProfile);
            // A file without any Profile is handled like an unreadable one.
            if (element.isNull())
                throw XmlError(QStringLiteral("Die Datei \"%1\" enthält kein Profil.").arg(path));
            *Profile() = ReadProfileElement(element);
            Geometry() = geometry;
            if (defaultMissing)
                AdoptFirstProfileAsDefault(path, defaultName, Profile()->ProfileName, mainWindow);
        } catch (const XmlError &error) {
            RecoverFromBrokenFile(path, error.message(), mainWindow);
        }
    }
    // Geometry is applied in every case, with default values when there was no file or it was
    // broken.
    ApplyGeometry(mainWindow, Geometry());
}

bool SaveCurrentProfile(QWidget *mainWindow)
{
    const TProfile *profile = CurrentProfile();
    // With no profile loaded there is nothing to write, and that counts as success.
    if (!profile)
        return true;
    const QString path = UserSettingsFile();
    try {
        QDomDocument document;
        QDomElement root;
        QDomElement previous;
        // In an existing file, the profile's element is replaced in place, and other profiles and
        // their order stay as they were.
        if (QFileInfo::exists(path)) {
            document = LoadXmlFile(path);
            root = document.documentElement();
            previous = FindProfileElement(root, profile->ProfileName);
        } else {
            // A new file gets the profile being saved as its default.
            document = CreateXmlDocument(kRoot);
            root = document.documentElement();
            WriteTextAttribute(root, kDefault, profile->ProfileName);
        }

        // A null window leaves the window attributes in the file as they were.
        if (mainWindow) {
            // While maximised the geometry stored just before maximising is the one to keep.
            if (!(mainWindow->windowState() & Qt::WindowMaximized))
                StoreWindowGeometry(mainWindow);
            Geometry().WindowState = StateOf(mainWindow);
            const TWindowGeometry &geometry = Geometry();
            WriteIntAttribute(root, QStringLiteral("WindowHeight"), geometry.WindowHeight);
            WriteIntAttribute(root, QStringLiteral("WindowWidth"), geometry.WindowWidth);
            WriteIntAttribute(root, QStringLiteral("WindowTop"), geometry.WindowTop);
            WriteIntAttribute(root, QStringLiteral("WindowLeft"), geometry.WindowLeft);
            WriteIntAttribute(root, QStringLiteral("WindowState"), geometry.WindowState);
        }

        // The element is built fresh from the in-memory profile, so all of its old children are
        // dropped.
        const QDomElement element = CreateProfileElement(document, *profile);
        if (previous.isNull())
            root.appendChild(element);
        else
            root.replaceChild(element, previous);

        // The folder is made only now, because a new file may be the first thing in it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        SaveXmlFile(document, path);
        return true;
    } catch (const XmlError &error) {
        MessageDlg(QStringLiteral("Das Profil \"%1\" konnte nicht gespeichert werden.\n%2")
                       .arg(profile->ProfileName, error.message()),
                   TMsgDlgType::mtError, mbOK, mainWindow ? mainWindow : EventDialogOwner());
        return false;
    }
}

bool LoadProfile(const QString &name)
{
    const QString path = UserSettingsFile();
    try {
        const QDomDocument document = LoadXmlFile(path);
        const QDomElement element = FindProfileElement(document.documentElement(), name);
        if (element.isNull())
            throw XmlError(
                QStringLiteral("Das Profil \"%1\" ist in der Datei \"%2\" nicht vorhanden.").arg(name, path));
        // The profile is read completely before the current one is replaced, so a throw leaves the
        // old profile in use.
        TProfile profile = ReadProfileElement(element);
        Profile() = std::make_unique<TProfile>(std::move(profile));
        return true;
    } catch (const XmlError &error) {
        MessageDlg(QStringLiteral("Das Profil \"%1\" konnte nicht geladen werden. Das bisherige Profil bleibt in "
                                  "Verwendung.\n%2")
                       .arg(name, error.message()),
                   TMsgDlgType::mtError, mbOK, EventDialogOwner());
        return false;
    }
}

void FreeCurrentProfile()
{
    // Afterwards CurrentProfile is null and SaveCurrentProfile does nothing.
    Profile().reset();
}

void StoreWindowGeometry(QWidget *mainWindow)
{
    // SaveCurrentProfile calls this only while the window is not maximised, so the stored
    // rectangle is the last normal one.
    if (!mainWindow)
        return;
    TWindowGeometry &geometry = Geometry();
    // pos() is the frame's top-left corner, and size() is the client size.
    QRect normal(mainWindow->pos(), mainWindow->size());
    // Called after the state already changed: Qt still knows the normal client rectangle, and
    // the frame's offset is the same in both states.
    if ((mainWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) &&
        mainWindow->normalGeometry().isValid()) {
        normal = mainWindow->normalGeometry();
        // With normalGeometry (208,231,800,600), pos (0,0) and geometry's top-left (8,31), the
        // offset is (-8,-31), which gives (200,200,800,600).
        normal.translate(mainWindow->pos() - mainWindow->geometry().topLeft());
    }
    geometry.WindowLeft = normal.x();
    geometry.WindowTop = normal.y();
    geometry.WindowWidth = normal.width();
    geometry.WindowHeight = normal.height();
}

void SetProfileChangedHandler(std::function<void()> handler)
{
    // A new handler replaces the earlier one, and an empty function clears it.
    ProfileChangedHandler() = std::move(handler);
}

void NotifyProfileChanged()
{
    // Without a handler, notifying does nothing.
    if (ProfileChangedHandler())
        ProfileChangedHandler()();
}

} // namespace quenda::profiles
