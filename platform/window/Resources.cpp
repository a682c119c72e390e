/*
 * Reads the embedded resources and takes their text form apart. Texts, strings and icons all get
 * their path from ResourcePath(), whose first call registers the embedded files, so no load here
 * can come before the registration. The string table is parsed once, with the tokenizer that is
 * also open to callers, and then kept.
 */
#include "platform/window/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QString>

#include <charconv>
#include <map>
#include <sstream>

// The resource compiler's registration of the embedded files; called by name so that the
// linker keeps it in a static library.
static void InitEmbeddedResources() { Q_INIT_RESOURCE(sonivex_templates); }

namespace {

QString ResourcePath(const char* kind, unsigned id) {
    static const bool initialised = (InitEmbeddedResources(), true);
    (void)initialised;
    // Kind "strings" with id 0 gives ":/sonivex/strings/0".
    return QStringLiteral(":/sonivex/%1/%2").arg(QString::fromLatin1(kind)).arg(id);
}

// The string table's text form:
//   STRINGTABLE
//   BEGIN
//   NAME ID, "text"          (one line per string)
//   END
std::map<unsigned, std::string> ParseStringTable(const std::string& text) {
    std::map<unsigned, std::string> strings;
    std::istringstream lines(text);
    std::string fault;
    for (std::string line; std::getline(lines, line);) {
        std::vector<ResourceToken> t;
        int id = 0;
        // STRINGTABLE, BEGIN and END give one token each and fail the size test. A malformed line
        // is skipped too and its fault text dropped. NAME 12, "Text" gives three tokens and is
        // stored under 12.
        if (TokenizeResourceLine(line, &t, &fault) && t.size() == 3 && !t[0].quoted && ResourceTokenToInt(t[1], &id) &&
            id >= 0 && t[2].quoted) {
            strings[static_cast<unsigned>(id)] = t[2].text;
        }
    }
    return strings;
}

}  // namespace

std::optional<std::string> LoadResourceText(const char* kind, unsigned id) {
    QFile file(ResourcePath(kind, id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
}

std::optional<std::string> LoadResourceString(unsigned id) {
    // A table that cannot be opened is remembered as empty: later calls find nothing either and do
    // not retry.
    static const std::map<unsigned, std::string> table = [] {
        QFile file(ResourcePath("strings", 0));
        if (!file.open(QIODevice::ReadOnly)) return std::map<unsigned, std::string>{};
        return ParseStringTable(file.readAll().toStdString());
    }();
    const auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

std::string TranslatedText(const std::string& context, const std::string& text) {
    if (text.empty()) return text;
    return QCoreApplication::translate(context.c_str(), text.c_str()).toStdString();
}

QIcon LoadIcon(unsigned id) {
    QIcon icon;
    const QDir images(ResourcePath("icon", id));
    // An icon is a directory of image files; a missing one lists nothing and leaves the icon null.
    for (const QString& name : images.entryList(QDir::Files)) icon.addFile(images.filePath(name));
    return icon;
}

// Tokens are appended without clearing the vector; after a failure it still holds those read
// before the open string.
bool TokenizeResourceLine(const std::string& line, std::vector<ResourceToken>* tokens, std::string* fault) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '|') {
            ++i;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            break;
        } else if (c == '"') {
            ResourceToken token{{}, true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // The escaped character is consumed here, so \" does not close the string.
                // Characters other than n and t stand for themselves.
                if (d == '\\' && i < line.size()) {
                    const char e = line[i++];
                    token.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    token.text += d;
                }
            }
            if (!closed) {
                *fault = "unterminated string";
                return false;
            }
            tokens->push_back(std::move(token));
        } else {
            // A quote ends a word as a separator does: AB"c" gives two tokens. Slashes inside a
            // word do not, so a//b stays whole.
            size_t end = i;
            while (end < line.size() && std::string(" \t\r,|\"").find(line[end]) == std::string::npos) ++end;
            tokens->push_back({line.substr(i, end - i), false});
            i = end;
        }
    }
    return true;
}

bool ResourceTokenToInt(const ResourceToken& token, int* value) {
    if (token.quoted) return false;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    // For 12a this writes 12 and stops at the a: the result is false although *value has changed.
    const auto [end, status] = std::from_chars(first, last, *value);
    return status == std::errc() && end == last;
}
