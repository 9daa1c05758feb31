// SPDX-License-Identifier: GPL-2.0-or-later
#include "CommandLine.h"

namespace quenda::cli {

namespace {

// "--name=value" or "--name value"; false when the option is not this one.
bool TakeValue(const QStringList &args, int &i, const QString &name, QString *value, QString *error)
{
    // Returning true means the argument was this option, even when error was set, so the caller's
    // chain of else-ifs stops there. For example, "--recorder=Bench" gives "Bench", a trailing
    // "--recorder" gives an error, and "--recorderX" returns false.
    const QString &arg = args[i];
    if (arg.startsWith(name + QLatin1Char('='))) {
        *value = arg.mid(name.size() + 1);
    } else if (arg == name) {
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("Der Option %1 fehlt ihr Wert.").arg(name);
            return true;
        }
        *value = args[++i];
    } else {
        return false;
    }
    // An empty value such as "--image=" is an error too, but an earlier error is never
    // overwritten.
    if (value->isEmpty() && error->isEmpty())
        *error = QStringLiteral("Der Option %1 fehlt ihr Wert.").arg(name);
    return true;
}

} // namespace

QString UsageLine()
{
    return QStringLiteral("Aufruf: quenda-burn PROJEKT.qpr (--recorder NAME | --image DATEI.iso) [--yes] "
                          "[--erase-written-disc] [--wait-for-disc SEKUNDEN] | "
                          "--list-recorders | --erase quick|entire --recorder NAME [--yes] | --help | --version");
}

QString HelpText()
{
    return QStringLiteral("quenda-burn brennt gespeicherte Quenda-Projekte ohne Fenster.\n\n%1\n\n"
                          "  PROJEKT.qpr --recorder NAME  brennt das Projekt mit seinen Einstellungen und zählt\n"
                          "                               danach den Brennzähler des Projekts weiter\n"
                          "  PROJEKT.qpr --image DATEI    schreibt das Projekt mit dem Image-Rekorder in DATEI\n"
                          "  --list-recorders             listet die Rekorder mit ihren Medien und Gerätepfaden\n"
                          "  --erase quick|entire         löscht die Disk im Rekorder (schnell oder vollständig)\n"
                          "  --recorder NAME              Name, Bezeichnung \"Name (/dev/sr0)\" oder Gerätepfad\n"
                          "  -y, --yes                    beantwortet jede Frage mit Ja (oder OK), außer der Frage,\n"
                          "                               ob eine beschriebene Disk gelöscht werden soll\n"
                          "  --erase-written-disc         löscht eine beschriebene RW-Disk vor dem Brennen, wenn\n"
                          "                               das Projekt sie nicht fortsetzt (ohne diese Option wird\n"
                          "                               sie nur nach einer Antwort am Terminal gelöscht)\n"
                          "  --wait-for-disc SEKUNDEN     wartet höchstens so lange auf eine Disk, danach 69\n"
                          "                               (Vorgabe ohne Terminal oder mit --yes: %2 Sekunden;\n"
                          "                               am Terminal ohne --yes: bis Strg+C)\n"
                          "  -h, --help                   zeigt diese Hilfe\n"
                          "  -V, --version                zeigt die Version\n\n"
                          "Ohne --yes werden Fragen am Terminal gestellt; ohne Terminal gilt die sichere Antwort\n"
                          "(Nein oder Abbrechen). Eine Zusammenstellung ohne eine einzige vorhandene Datei wird\n"
                          "nie gebrannt (65); fehlen nur einige Dateien, beantwortet --yes die Frage, ob dennoch\n"
                          "gebrannt werden soll, mit Ja.\n\n"
                          "Strg+C oder SIGTERM bricht den Vorgang ab wie \"Stop\" im Fenster (Rückgabewert 6).\n\n"
                          "Rückgabewerte: 0 Erfolg; 1 bis 7 Ergebnis der Brennbibliothek (6 Abbruch, auch durch\n"
                          "eine mit Nein beantwortete Frage); 64 falscher Aufruf; 65 nichts zu brennen;\n"
                          "66 Projekt nicht lesbar; 69 Brennbibliothek oder Rekorder nicht verfügbar, Rekorder\n"
                          "belegt oder Wartezeit auf eine Disk abgelaufen; 73 gebrannt, aber Projekt nicht\n"
                          "gespeichert; 74 Löschen fehlgeschlagen.\n")
        .arg(UsageLine())
        .arg(kDefaultDiscWaitSeconds);
}

// args[0] is the program name and is skipped. The loop stops at the first error, and errors are
// reported before any other check.
ParseResult ParseCommandLine(const QStringList &args)
{
    Options options;
    QString error;
    bool list = false, help = false, version = false, erase = false;
    QString eraseMode, waitText;
    QStringList positional;
    bool onlyPositional = false;
    for (int i = 1; i < args.size() && error.isEmpty(); ++i) {
        const QString &arg = args[i];
        // After "--", every argument is positional, and a lone "-" is positional too.
        if (onlyPositional || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
        } else if (arg == QLatin1String("--")) {
            onlyPositional = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            version = true;
        } else if (arg == QLatin1String("--yes") || arg == QLatin1String("-y")) {
            options.yes = true;
        } else if (arg == QLatin1String("--erase-written-disc")) {
            options.eraseWrittenDisc = true;
        } else if (arg == QLatin1String("--list-recorders")) {
            list = true;
        } else if (TakeValue(args, i, QStringLiteral("--wait-for-disc"), &waitText, &error)) {
            bool number = false;
            options.waitForDiscSeconds = waitText.toInt(&number);
            // The range is checked only if TakeValue reported no error. If the option is given
            // twice, the last value wins.
            if (error.isEmpty() && (!number || options.waitForDiscSeconds < 0 || options.waitForDiscSeconds > 86400))
                error = QStringLiteral("--wait-for-disc erwartet eine Anzahl Sekunden von 0 bis 86400, nicht „%1“.")
                            .arg(waitText);
        } else if (TakeValue(args, i, QStringLiteral("--recorder"), &options.recorder, &error) ||
                   TakeValue(args, i, QStringLiteral("--image"), &options.imageFile, &error)) {
        } else if (TakeValue(args, i, QStringLiteral("--erase"), &eraseMode, &error)) {
            erase = true;
        } else {
            error = QStringLiteral("Unbekannte Option: %1").arg(arg);
        }
    }
    // Help and then version take precedence over every other check. For example, "--help a.qpr
    // b.qpr" still gives Action::Help.
    if (!error.isEmpty())
        return {std::nullopt, error};
    if (help) {
        options.action = Action::Help;
        return {options, QString()};
    }
    if (version) {
        options.action = Action::Version;
        return {options, QString()};
    }
    if (positional.size() > 1)
        return {std::nullopt, QStringLiteral("Es kann nur ein Projekt auf einmal gebrannt werden.")};
    // Exactly one of project, listing or erasing must be chosen: "a.qpr --list-recorders" fails
    // here, and so does an empty command line.
    if (int(list) + int(erase) + int(!positional.isEmpty()) != 1)
        return {std::nullopt,
                QStringLiteral("Bitte geben Sie genau eines an: ein Projekt, --list-recorders oder --erase.")};
    // Any value other than the default −1 means --wait-for-disc was given, so "--wait-for-disc 0"
    // is refused here as well.
    if ((list || erase) && (options.eraseWrittenDisc || options.waitForDiscSeconds >= 0))
        return {std::nullopt,
                QStringLiteral("--erase-written-disc und --wait-for-disc gelten nur beim Brennen eines Projekts.")};
    if (list) {
        // --yes is accepted with --list-recorders without complaint; only --recorder and --image
        // are refused.
        if (!options.recorder.isEmpty() || !options.imageFile.isEmpty())
            return {std::nullopt, QStringLiteral("--list-recorders nimmt keine weiteren Optionen.")};
        options.action = Action::ListRecorders;
        return {options, QString()};
    }
    if (erase) {
        if (eraseMode == QLatin1String("quick"))
            options.eraseMode = 0;
        else if (eraseMode == QLatin1String("entire"))
            options.eraseMode = 1;
        else
            return {std::nullopt, QStringLiteral("Unbekannte Löschart: %1 (erlaubt: quick, entire)").arg(eraseMode)};
        if (options.recorder.isEmpty())
            return {std::nullopt, QStringLiteral("--erase braucht --recorder NAME.")};
        if (!options.imageFile.isEmpty())
            return {std::nullopt, QStringLiteral("--erase und --image schließen einander aus.")};
        options.action = Action::Erase;
        return {options, QString()};
    }
    // Exactly one positional argument is left at this point, because the checks above rule out
    // none and more than one.
    options.project = positional.first();
    // Both set or both empty fails, so a burn needs exactly one of recorder and image file.
    if (options.recorder.isEmpty() == options.imageFile.isEmpty())
        return {std::nullopt, QStringLiteral("Bitte geben Sie entweder --recorder NAME oder --image DATEI an.")};
    options.action = Action::Burn;
    return {options, QString()};
}

} // namespace quenda::cli
