// SPDX-License-Identifier: GPL-2.0-or-later
#include "Log.h"

#include <sys/stat.h>

// Only libisofs' result codes are used here; it supplies struct burn_source itself.
// clang-format off
#ifndef LIBISOFS_WITHOUT_LIBBURN
#define LIBISOFS_WITHOUT_LIBBURN 1
#endif
#include <cstdint>
#include <sys/types.h>
#include <libisofs/libisofs.h>
// clang-format on

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace quenda::rec::Log {
namespace {

// Enough for several burns' worth of lines; the oldest go first.
constexpr size_t kMaxLines = 5000;

// Guards g_lines and g_lastError. Add releases it before Note takes g_notesMutex, so the two locks
// are never held together.
std::mutex g_mutex;
// Stamped, prefixed lines in order of arrival, oldest at the front. Add keeps the count at or
// below kMaxLines.
std::deque<std::string> g_lines;
// Bare text of the latest stop-level line, without stamp or prefix. Only Clear empties it.
std::string g_lastError;

// One burn runs on one thread: its notes wait there until the burn can call back. Kept in a map
// rather than thread_local: a library that is loaded with dlopen and has dynamic TLS makes
// LeakSanitizer's thread walk fail at the host's exit.
using Notes = std::vector<std::pair<NERO_TEXT_TYPE, std::string>>;
std::mutex g_notesMutex;
// An entry exists while the outermost Collector on that thread lives. Its vector holds the notes
// not yet taken.
std::map<std::thread::id, Notes> g_notes; // threads with a Collector

// libisofs queues its messages with the low 16 bits of the result code it would return.
bool Is(int code, unsigned int isoCode)
{
    // Both sides are masked, so a full result code and the 16-bit value a queued message carries
    // compare equal. For example, 0xABCD1234 and 0x00001234 both reduce to 0x1234.
    return (static_cast<unsigned int>(code) & 0xFFFFu) == (isoCode & 0xFFFFu);
}

// The first name a libisofs message quotes ("File \"/a/b\" can't ..."), empty if none.
std::string QuotedName(const std::string &text)
{
    // Double quotes are tried first. Single quotes are used only when no pair of double quotes
    // exists, so `File "/a/b" can't` yields /a/b.
    for (char quote : {'"', '\''}) {
        size_t open = text.find(quote);
        // Without an opening quote, close stays npos. A lone quote with no partner also gives
        // npos, so the other quote character is tried next.
        size_t close = open == std::string::npos ? open : text.find(quote, open + 1);
        if (close != std::string::npos)
            return text.substr(open + 1, close - open - 1);
    }
    // An empty result makes IsoMessageText fall back to a generic subject such as "Ein Eintrag".
    return std::string();
}

// Prints the code's bits as unsigned, so -1 becomes "0xFFFFFFFF". The 16-byte buffer holds "0x",
// eight digits and the terminator.
std::string Hex(int code)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned int>(code));
    return buffer;
}

// Local time as day.month.year hours:minutes:seconds. localtime_r fills its own std::tm instead of
// the static one std::localtime shares.
std::string Stamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
    return buffer;
}

// Stop lines read "Fehler: " and exclamation lines "Warnung: ". Info and every other type get no
// prefix.
const char *Prefix(NERO_TEXT_TYPE type)
{
    switch (type) {
    case NERO_TEXT_STOP:
        return "Fehler: ";
    case NERO_TEXT_EXCLAMATION:
        return "Warnung: ";
    default:
        return "";
    }
}

} // namespace

void Add(NERO_TEXT_TYPE type, const std::string &text)
{
    std::lock_guard lock(g_mutex);
    g_lines.push_back(Stamp() + "  " + Prefix(type) + text);
    while (g_lines.size() > kMaxLines)
        g_lines.pop_front();
    if (type == NERO_TEXT_STOP)
        g_lastError = text;
}

void Info(const std::string &text)
{
    Add(NERO_TEXT_INFO, text);
}

void Warning(const std::string &text)
{
    Add(NERO_TEXT_EXCLAMATION, text);
}

void Error(const std::string &text)
{
    Add(NERO_TEXT_STOP, text);
}

// The line always reaches the shared log. It is queued for the burning caller only if this thread
// has a Collector entry; otherwise it is dropped from the queue side.
void Note(NERO_TEXT_TYPE type, const std::string &text)
{
    Add(type, text);
    std::lock_guard lock(g_notesMutex);
    auto it = g_notes.find(std::this_thread::get_id());
    if (it != g_notes.end())
        it->second.emplace_back(type, text);
}

// Swapping empties the thread's queue but keeps its entry, so later Note calls go on collecting.
// On a thread without a Collector the result is empty.
std::vector<std::pair<NERO_TEXT_TYPE, std::string>> TakeNotes()
{
    Notes notes;
    std::lock_guard lock(g_notesMutex);
    auto it = g_notes.find(std::this_thread::get_id());
    if (it != g_notes.end())
        notes.swap(it->second);
    return notes;
}

// try_emplace inserts only when the thread has no entry yet. So m_outer is true just for the
// outermost Collector, and nested ones share its queue.
Collector::Collector()
{
    std::lock_guard lock(g_notesMutex);
    m_outer = g_notes.try_emplace(std::this_thread::get_id()).second;
}

// Only the outermost Collector erases the entry, discarding notes never taken. Inner ones return
// early so the outer burn keeps collecting.
Collector::~Collector()
{
    if (!m_outer)
        return;
    std::lock_guard lock(g_notesMutex);
    g_notes.erase(std::this_thread::get_id());
}

// A folder gets a sentence of its own. Devices, pipes and sockets are named; any other non-regular
// mode is called "eine besondere Datei".
std::string NotRegularText(const std::string &path, unsigned int mode)
{
    const std::string quoted = "\"" + path + "\"";
    if (S_ISDIR(mode))
        return quoted + " ist ein Ordner, keine Datei.";
    const char *kind = S_ISCHR(mode) || S_ISBLK(mode) ? "ein Gerät"
                       : S_ISFIFO(mode)               ? "eine Pipe (FIFO)"
                       : S_ISSOCK(mode)               ? "ein Socket"
                                                      : "eine besondere Datei";
    return quoted + " ist keine normale Datei, sondern " + kind + "; sein Inhalt kann nicht gebrannt werden.";
}

// Zero and each listed errno map to a fixed German cause. Any other value gives its number, so
// 1234 becomes "Systemfehler Nummer 1234".
std::string ErrnoText(int error)
{
    switch (error) {
    case 0:
        return "kein Fehler gemeldet";
    case ENOENT:
        return "die Datei oder der Ordner ist nicht vorhanden";
    case EACCES:
        return "der Zugriff ist nicht erlaubt (fehlende Berechtigung)";
    case EPERM:
        return "der Vorgang ist nicht erlaubt";
    case EIO:
        return "Ein-/Ausgabefehler (der Datenträger oder das Gerät ist möglicherweise beschädigt)";
    case ENOSPC:
        return "auf dem Ziellaufwerk ist kein Platz mehr frei";
    case EDQUOT:
        return "das Speicherkontingent auf dem Ziellaufwerk ist erschöpft";
    case EROFS:
        return "das Dateisystem ist nur lesbar eingebunden";
    case EISDIR:
        return "es handelt sich um einen Ordner";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Ordner";
    case ENAMETOOLONG:
        return "der Name oder Pfad ist zu lang";
    case EMFILE:
        return "das Programm hat zu viele Dateien geöffnet";
    case ENFILE:
        return "im System sind zu viele Dateien geöffnet";
    case ELOOP:
        return "eine symbolische Verknüpfung zeigt im Kreis auf sich selbst (oder die Kette der Verknüpfungen ist "
               "zu lang)";
    case EFBIG:
        return "die Datei ist für das Ziellaufwerk zu groß";
    case EINVAL:
        return "ungültiger Wert oder Vorgang für dieses Ziel";
    case EBUSY:
        return "das Gerät oder die Datei wird gerade verwendet";
    case EEXIST:
        return "die Datei ist bereits vorhanden";
    case ENOTEMPTY:
        return "der Ordner ist nicht leer";
    case ENOMEM:
        return "nicht genügend Arbeitsspeicher";
    case EAGAIN:
        return "die Ressource ist vorübergehend nicht verfügbar";
    case EINTR:
        return "der Vorgang wurde unterbrochen";
    case ENXIO:
        return "das Gerät ist nicht erreichbar";
    case ENODEV:
        return "das Gerät ist nicht vorhanden";
    case ENOMEDIUM:
        return "es ist kein Datenträger eingelegt";
    case EXDEV:
        return "Quelle und Ziel liegen auf verschiedenen Dateisystemen";
    case ETXTBSY:
        return "die Datei wird gerade ausgeführt";
    case ESTALE:
        return "die Netzwerkfreigabe ist nicht mehr gültig";
    case ETIMEDOUT:
        return "Zeitüberschreitung";
    case EOVERFLOW:
        return "der Wert ist für diesen Vorgang zu groß";
    case EBADF:
        return "ungültiger Dateizugriff";
    case EPIPE:
        return "die Gegenstelle hat die Verbindung geschlossen";
    case ENOTSUP:
        return "der Vorgang wird hier nicht unterstützt";
    default:
        return "Systemfehler Nummer " + std::to_string(error);
    }
}

// The checks run in order and compare only the low 16 bits through Is. Several codes share one
// sentence, such as the read, seek and general file errors.
std::string IsoErrorText(int code)
{
    if (Is(code, ISO_OUT_OF_MEM))
        return "nicht genügend Arbeitsspeicher";
    if (Is(code, ISO_FILE_DOESNT_EXIST))
        return "die Datei oder der Ordner ist nicht vorhanden";
    if (Is(code, ISO_FILE_ACCESS_DENIED))
        return "der Zugriff ist nicht erlaubt (fehlende Berechtigung)";
    if (Is(code, ISO_FILE_BAD_PATH))
        return "der Pfad ist ungültig";
    if (Is(code, ISO_FILE_READ_ERROR) || Is(code, ISO_FILE_SEEK_ERROR) || Is(code, ISO_FILE_ERROR))
        return "die Datei kann nicht gelesen werden";
    if (Is(code, ISO_FILE_IS_DIR))
        return "es handelt sich um einen Ordner";
    if (Is(code, ISO_FILE_TOO_BIG))
        return "die Datei ist für dieses Dateisystem zu groß";
    if (Is(code, ISO_NODE_NAME_NOT_UNIQUE))
        return "der Name kommt im Ordner schon vor";
    if (Is(code, ISO_NODE_DOESNT_EXIST))
        return "der Eintrag ist nicht vorhanden";
    if (Is(code, ISO_WRONG_ARG_VALUE) || Is(code, ISO_NULL_POINTER))
        return "ungültiger Wert";
    if (Is(code, ISO_CANCELED) || Is(code, ISO_IMAGE_WRITE_CANCELED) || Is(code, ISO_INTERRUPTED))
        return "der Vorgang wurde abgebrochen";
    if (Is(code, ISO_WRITE_ERROR))
        return "Schreibfehler";
    if (Is(code, ISO_BUF_READ_ERROR))
        return "Lesefehler im Zwischenspeicher";
    if (Is(code, ISO_CHARSET_CONV_ERROR))
        return "ein Name lässt sich nicht in den Zeichensatz des Dateisystems umwandeln";
    if (Is(code, ISO_MANGLE_TOO_MUCH_FILES))
        return "zu viele gleichlautende Namen in einem Ordner";
    if (Is(code, ISO_RR_NAME_TOO_LONG) || Is(code, ISO_RR_PATH_TOO_LONG))
        return "der Name oder Pfad ist zu lang";
    if (Is(code, ISO_RR_NAME_RESERVED))
        return "der Name ist reserviert";
    if (Is(code, ISO_WRONG_ECMA119) || Is(code, ISO_UNSUPPORTED_ECMA119))
        return "das ISO-9660-Dateisystem ist beschädigt oder wird nicht unterstützt";
    if (Is(code, ISO_DATA_SOURCE_FAILURE))
        return "der Datenträger kann nicht gelesen werden";
    if (Is(code, ISO_ASSERT_FAILURE))
        return "interner Fehler der ISO-9660-Bibliothek";
    // When libisofs has no text for the code, or it returns null or empty, only the hex code is
    // shown.
    const char *english = iso_error_to_msg(code);
    return "Fehler " + Hex(code) + " der ISO-9660-Bibliothek" +
           (english && *english ? std::string(" („") + english + "“)" : std::string());
}

// The first quoted name in the English text becomes the subject, in German quotes; without one a
// generic subject is used. ISO_FILE_IMGPATH_WRONG is split by words in the text: "Joliet" is
// checked before "depth", and anything else counts as a path that is too long.
std::string IsoMessageText(int code, const std::string &text)
{
    const std::string name = QuotedName(text);
    const std::string entry = name.empty() ? std::string("Ein Eintrag") : "„" + name + "“";
    if (Is(code, ISO_FILE_IMGPATH_WRONG)) {
        if (text.find("Joliet") != std::string::npos)
            return entry + " fehlt im Joliet-Dateisystem: sein Pfad ist länger als 240 Byte.";
        if (text.find("depth") != std::string::npos)
            return entry + " fehlt im ISO-9660-Dateisystem: der Ordner liegt tiefer als acht Ebenen.";
        return entry + " fehlt im ISO-9660-Dateisystem: sein Pfad ist zu lang.";
    }
    if (Is(code, ISO_NAME_NOT_UCS2))
        return (name.empty() ? std::string("Ein Name") : "Der Name " + entry) +
               " enthält Zeichen, die Joliet nicht darstellen kann; sie werden durch „_“ ersetzt.";
    // The English text is kept in full, since the reason a file is ignored is not narrowed down
    // here.
    if (Is(code, ISO_FILE_IGNORED))
        return entry + " wird ausgelassen (die ISO-9660-Bibliothek meldet: „" + text + "“).";
    if (Is(code, ISO_FILE_TOO_BIG))
        return entry + " ist für das ISO-9660-Dateisystem zu groß.";
    if (Is(code, ISO_FILE_READ_ERROR) || Is(code, ISO_FILE_ERROR) || Is(code, ISO_FILE_ACCESS_DENIED) ||
        Is(code, ISO_FILE_DOESNT_EXIST) || Is(code, ISO_FILE_SEEK_ERROR))
        return entry + " kann nicht gelesen werden: " + IsoErrorText(code) + ".";
    if (Is(code, ISO_CHARSET_CONV_ERROR) || Is(code, ISO_NAME_NEEDS_TRANSL))
        return (name.empty() ? std::string("Ein Name") : "Der Name " + entry) +
               " lässt sich nicht in den Zeichensatz des Dateisystems umwandeln.";
    if (Is(code, ISO_RR_NAME_TOO_LONG) || Is(code, ISO_RR_PATH_TOO_LONG))
        return (name.empty() ? std::string("Ein Name") : "Der Name " + entry) + " ist für Rock Ridge zu lang.";
    if (Is(code, ISO_MANGLE_TOO_MUCH_FILES))
        return "In einem Ordner kommen zu viele gleichlautende Namen vor.";
    // Unrecognised codes keep libisofs' English wording together with the hex code, so no detail
    // is lost.
    return "Die ISO-9660-Bibliothek meldet: „" + text + "“ (Code " + Hex(code) + ").";
}

// Joins all lines under the lock, each ending in a newline. An empty log gives an empty string.
std::string Text()
{
    std::lock_guard lock(g_mutex);
    std::string all;
    for (const std::string &line : g_lines) {
        all += line;
        all += '\n';
    }
    return all;
}

std::string LastError()
{
    std::lock_guard lock(g_mutex);
    return g_lastError;
}

// Empties the lines and the last error but leaves every thread's pending notes as they are.
void Clear()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
    g_lastError.clear();
}

} // namespace quenda::rec::Log
