#!/usr/bin/env python3
"""Fails when a source file includes a header its layer may not use.

Reads the table of layers (layers.txt beside this script), then every #include of every .h and
.cpp file below the folders the table names, and prints FILE:LINE and the reason for each include
that points where its layer may not go: a header of another folder of ours that the table does
not allow, a library it does not allow, an include of ours that is not written from the
repository root, or a header the check does not know. Exits 1 when it printed anything.

usage: check_layers.py ROOT QT_INCLUDE_DIR
"""

import os
import re
import sys

C_AND_CXX = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h
stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())

POSIX = set("""
dirent.h dlfcn.h fcntl.h glob.h grp.h iconv.h libgen.h netdb.h poll.h pthread.h pwd.h sched.h
semaphore.h spawn.h strings.h syslog.h termios.h unistd.h
""".split())
POSIX_FOLDERS = ("sys/", "netinet/", "arpa/")

# Libraries whose headers are not Qt's, by file or folder.
LIBRARIES = {
    "portaudio.h": "PortAudio",
    "sndfile.h": "libsndfile",
    "pulse/": "libpulse",
    "xlsxwriter.h": "libxlsxwriter",
    "xlsxwriter/": "libxlsxwriter",
    "sqlite3.h": "SQLite",
    "boost/math/": "Boost.Math",
    "libpq-fe.h": "libpq",
    "gtest/": "GoogleTest",
    "gmock/": "GoogleTest",
    "benchmark/": "Google Benchmark",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(path):
    """{folder: set of what it may include}, from the table file."""
    table = {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if "|" not in line:
            sys.exit(f"{path}:{number}: a row is a folder, a bar and what it may include")
        folder, allowed = (part.strip() for part in line.split("|", 1))
        if not folder.endswith("/"):
            sys.exit(f"{path}:{number}: a folder ends with /: {folder}")
        table[folder] = {item.strip() for item in allowed.split(",") if item.strip()}
    return table


def qt_module(header, qt_include):
    """'Qt Core' for QString or QtCore/QString; None when Qt has no such header."""
    first, _, rest = header.partition("/")
    if rest and first.startswith("Qt") and os.path.isdir(os.path.join(qt_include, first)):
        return "Qt " + first[2:]
    for module in sorted(os.listdir(qt_include)):
        if module.startswith("Qt") and os.path.isfile(os.path.join(qt_include, module, header)):
            return "Qt " + module[2:]
    return None


def library_of(header, qt_include):
    """The library an angle-bracket include belongs to; None when the check does not know it."""
    if header in C_AND_CXX:
        return "C++"
    for prefix, library in LIBRARIES.items():
        if header == prefix or (prefix.endswith("/") and header.startswith(prefix)):
            return library
    if header in POSIX or header.startswith(POSIX_FOLDERS):
        return "POSIX"
    return qt_module(header, qt_include)


def layer_of(path, table):
    """The row a file belongs to: its longest folder in the table."""
    rows = [folder for folder in table if path.startswith(folder)]
    return max(rows, key=len) if rows else None


def may_include(header, own, allowed):
    if header.startswith(own) or "*" in allowed:
        return True
    return any(header == item or (item.endswith("/") and header.startswith(item)) for item in allowed)


def check_file(path, root, table, qt_include):
    own = layer_of(path, table)
    if own is None:
        return [f"{path}: in no folder of the table of layers"]
    allowed = table[own]
    faults = []
    for number, line in enumerate(open(os.path.join(root, path), encoding="utf-8"), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        quoted, header = match.group(1) == '"', match.group(2)
        where = f"{path}:{number}: "
        rule = f"{own} may include {', '.join(sorted(allowed)) or 'the C and C++ libraries only'}"
        if quoted:
            if not os.path.isfile(os.path.join(root, header)):
                faults.append(where + f'"{header}" is not a path from the repository root')
            elif not may_include(header, own, allowed):
                faults.append(where + f'includes "{header}": {rule}')
            continue
        if os.path.isfile(os.path.join(root, header)):
            faults.append(where + f"<{header}> is ours: include it in quotes")
            continue
        library = library_of(header, qt_include)
        if library is None:
            faults.append(where + f"<{header}>: a header the layer check does not know; name its library in check_layers.py")
        elif library != "C++" and "*" not in allowed and library not in allowed:
            faults.append(where + f"includes <{header}> of {library}: {rule}")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, qt_include = sys.argv[1], sys.argv[2]
    table = read_table(os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.txt"))
    faults = []
    checked = 0
    for top in sorted({folder.split("/")[0] for folder in table}):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                checked += 1
                faults += check_file(path, root, table, qt_include)
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} includes out of their layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
