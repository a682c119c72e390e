/*
 * Turns the text that names a store into a StoreConnection and back. A PostgreSQL URL is split by
 * hand and everything else goes to SqliteFile. The parser takes the raw text apart before decoding
 * it, lets query parameters override the parts before them, and checks the merged result last. On
 * refusal it fills the error text, which must not be null, and returns nothing. WithTimeLimit then
 * adds libpq's time limits to a server connection's options.
 */
#include "store/StoreLocation.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

const char kPasswordRefused[] =
    "the server URL holds a password, which is never taken from a URL (a command line or a settings file "
    "shows it to others): take it out of the URL and give it in the PGPASSWORD environment variable or a "
    "pgpass file (~/.pgpass)";

// Decodes %XX only; a plus sign stays a plus sign and does not become a space.
std::string Decoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

std::string Encoded(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// The unsigned char matters: tolower is undefined for negative values, which bytes of UTF-8 can be
// where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

size_t SchemeLength(const std::string& text) {
    const std::string lower = Lower(text.substr(0, 13));
    if (lower.rfind("postgresql://", 0) == 0) return 13;
    if (lower.rfind("postgres://", 0) == 0) return 11;
    return 0;
}

// libpq's SSL modes: the value goes into the connection's options, so nothing else is taken.
bool IsSslMode(const std::string& value) {
    static const char* const modes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    return std::any_of(std::begin(modes), std::end(modes), [&](const char* mode) { return value == mode; });
}

// A control character (a tab, a line break, DEL, or one of C1 as UTF-8) in a part of the URL:
// libpq would read whitespace as the end of a value and take what follows as options of its own.
bool HoldsControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // C1 is U+0080 to U+009F, in UTF-8 the byte C2 followed by 80 to 9F: U+0085 is C2 85.
        // Other characters that begin with C2 pass.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// A bad port as a message quotes it: a short one; a long one may be anything, a password too.
std::string PortProblem(const std::string& text) {
    const bool quoted = text.size() <= 8 && !HoldsControl(text);
    return "the server URL's port " + (quoted ? text + " " : std::string()) + "is not a number from 1 to 65535";
}

bool ParsePort(const std::string& text, int* port) {
    // Five digits at most, so stoi can neither throw nor overflow.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    *port = std::stoi(text);
    // 65536 fails only here, when *port already holds it, so the port may be used only after a
    // true result.
    return *port >= 1 && *port <= 65535;
}

}  // namespace

bool IsServerUrl(const std::string& text) { return SchemeLength(text) > 0; }

std::optional<StoreConnection> ServerConnection(const std::string& url, std::string* error) {
    const size_t scheme = SchemeLength(url);
    if (scheme == 0) {
        *error = "not a server URL: it starts with postgresql://";
        return std::nullopt;
    }
    const std::string rest = url.substr(scheme);
    const size_t question = rest.find('?');
    // Without a '?' the position is npos and substr takes the whole rest; the slash below works
    // the same way. From u@h:5433/study?sslmode=require this leaves u@h:5433/study, whose
    // authority is u@h:5433.
    const std::string main = rest.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : rest.substr(question + 1);
    const size_t slash = main.find('/');
    const std::string authority = main.substr(0, slash);
    // The last @ parts user from host, so a stray @ in the user info stays there and does not
    // spill into the host.
    const size_t at = authority.rfind('@');
    const std::string userInfo = at == std::string::npos ? std::string() : authority.substr(0, at);

    // The password first, before any message could quote a part of the URL.
    std::vector<std::pair<std::string, std::string>> parameters;
    // Splits at & and = before decoding, so an encoded %26 or %3D stays part of its value. Names
    // are lowered, and an item without = gets an empty value.
    for (size_t start = 0; start < query.size();) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string item = query.substr(start, end - start);
        const size_t equals = item.find('=');
        parameters.emplace_back(Lower(Decoded(item.substr(0, equals))),
                                equals == std::string::npos ? std::string() : Decoded(item.substr(equals + 1)));
        start = end + 1;
    }
    const bool passwordParameter =
        std::any_of(parameters.begin(), parameters.end(), [](const auto& p) { return p.first == "password"; });
    // A raw colon means a password, even an empty one as in u:@h; a user name that contains a
    // colon must write it as %3A. Parameter names are already decoded and lowered, so %70assword
    // is caught too.
    if (userInfo.find(':') != std::string::npos || passwordParameter) {
        *error = kPasswordRefused;
        return std::nullopt;
    }

    StoreConnection c;
    c.driver = "QPSQL";
    c.user = Decoded(userInfo);
    std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    std::string portText;
    // An IPv6 address has colons of its own, so brackets mark its end. In [::1]:5433 the bracket
    // closes at 4: the host is the 3 characters from 1, ::1, and the port starts at 6.
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            *error = "the server URL's host " + hostPort + " lacks its closing ]";
            return std::nullopt;
        }
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') {
                *error = "the server URL's host " + hostPort + " is followed by something other than :PORT";
                return std::nullopt;
            }
            portText = hostPort.substr(close + 2);
        }
        c.host = hostPort.substr(1, close - 1);
    } else {
        const size_t colon = hostPort.rfind(':');
        if (colon != std::string::npos) {
            portText = hostPort.substr(colon + 1);
            hostPort.resize(colon);
        }
        // Decoded only after the port is cut off, so an encoded colon cannot be taken for the
        // port's. %2Ftmp becomes /tmp, which libpq takes as a socket directory.
        c.host = Decoded(hostPort);
    }
    if (c.host.find(',') != std::string::npos) {
        *error = "the server URL names several hosts; name one";
        return std::nullopt;
    }
    // An absent port, or a bare colon with nothing after it, leaves the connection's default port
    // in place.
    if (!portText.empty() && !ParsePort(portText, &c.port)) {
        *error = PortProblem(portText);
        return std::nullopt;
    }
    c.database = slash == std::string::npos ? std::string() : Decoded(main.substr(slash + 1));
    for (const auto& [name, value] : parameters) {
        if (name == "host") {
            c.host = value;
        } else if (name == "port") {
            if (!ParsePort(value, &c.port)) {
                *error = PortProblem(value);
                return std::nullopt;
            }
        } else if (name == "user") {
            c.user = value;
        } else if (name == "dbname") {
            c.database = value;
        } else if (name == "sslmode") {
            // Not quoted: it may hold anything, a password too.
            if (!IsSslMode(value)) {
                *error =
                    "the server URL's sslmode is not one of libpq's modes (disable, allow, prefer, require, "
                    "verify-ca, verify-full)";
                return std::nullopt;
            }
            c.options = "sslmode=" + value;
        } else {
            *error = "the server URL's parameter " + name +
                     " is not one this program takes (host, port, user, dbname, "
                     "sslmode)";
            return std::nullopt;
        }
    }
    // Runs after the parameters are applied, so it covers these values whichever part of the URL
    // gave them, and in decoded form, where %09 has become a tab.
    const std::pair<const char*, const std::string*> parts[] = {
        {"host", &c.host}, {"user", &c.user}, {"database", &c.database}};
    for (const auto& [part, text] : parts) {
        if (HoldsControl(*text)) {
            *error =
                std::string("the server URL's ") + part + " holds a tab, a line break or another control character";
            return std::nullopt;
        }
    }
    // Only the database is required; an empty host or user passes.
    if (c.database.empty()) {
        *error = "the server URL names no database: postgresql://HOST/DATABASE";
        return std::nullopt;
    }
    return c;
}

std::optional<StoreConnection> StoreLocation(const std::string& text, std::string* error) {
    // Text without a server scheme is taken as a file path, and this function then leaves *error
    // alone.
    if (IsServerUrl(text)) return ServerConnection(text, error);
    return SqliteFile(text);
}

// Rebuilds the URL from user, host, port and database. The options are left out, so an sslmode
// does not survive the round trip.
std::string ServerUrl(const StoreConnection& c) {
    std::string url = "postgresql://";
    if (!c.user.empty()) url.append(Encoded(c.user)).append("@");
    // A colon marks an IPv6 address, which goes in brackets unencoded, unless the host starts with
    // a slash and so is a socket directory. The search comes first, so front() is never called on
    // an empty host.
    const bool ipv6 = c.host.find(':') != std::string::npos && c.host.front() != '/';
    if (ipv6) {
        url.append("[").append(c.host).append("]");
    } else {
        url.append(Encoded(c.host));
    }
    if (c.port > 0) url.append(":").append(std::to_string(c.port));
    return url.append("/").append(Encoded(c.database));
}

std::string StoreName(const StoreConnection& c) { return c.driver == "QSQLITE" ? c.database : ServerUrl(c); }

StoreConnection WithTimeLimit(StoreConnection c, int ms) {
    if (c.driver == "QSQLITE") return c;
    // Rounds up to whole seconds: 2500 ms gives 3499 / 1000 = 3, while 500 ms gives 1 and is
    // raised to 2. The limits below that count in milliseconds take ms as it is.
    const int seconds = std::max(2, (ms + 999) / 1000);  // libpq takes no less than 2 s
    const std::string limits = "connect_timeout=" + std::to_string(seconds) +
                               ";tcp_user_timeout=" + std::to_string(ms) +
                               ";keepalives=1;keepalives_idle=5;keepalives_interval=2;keepalives_count=2"
                               ";options='-c statement_timeout=" +
                               std::to_string(ms) + "'";
    // Qt's PostgreSQL driver parts options by semicolons, so the limits follow an sslmode already
    // there. The quotes around the `options` value are needed because it contains a space.
    c.options = c.options.empty() ? limits : c.options + ";" + limits;
    return c;
}
