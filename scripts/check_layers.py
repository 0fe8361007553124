#!/usr/bin/python3
"""Checks the include rules between the layers and folders of the source tree.

Usage: check_layers.py [SRC_FOLDER]   (default: the src folder beside this script)

1. Nothing under core/ includes QtWidgets, QtGui, QtPrintSupport or a file of paint/, ui/
   or cli/; paint/ includes no widget; cli/ includes nothing of ui/.
2. Inside core/ a folder includes only itself and the folders listed before it (base, os,
   storage, formats, net, trust, config, model, dict, formula, entry, docs, exchange, app);
   inside ui/ the same with app, dict, formula, entry, exchange, main. There are no cycles
   between folders.
3. Headers of third-party libraries appear only in the room that wraps them: sqlite3 and
   libpq in core/storage, archive, pugixml and xlsxwriter in core/formats, curl in core/net, the
   crypto library in core/trust.
4. Core never calls QApplication, qApp or processEvents.
5. (Tests of core/ link zelvan_core alone: the build enforces that.)
6. ui/ and cli/ hold no SQL: no statement text, no Qt SQL header, not the engine wrapper
   (core/storage/database.h); they ask core/model.
7. No message text of the program is typed both in ui/ and in cli/: a text both tell
   lives in core, with the command that tells it.
8. The print module (print/) stands alone: it includes nothing of the program's other
   folders, and only ui/ includes its header (the windows load it at the first print).
9. Every statement of the program lives in core/model (the engine wrapper in
   core/storage runs them): elsewhere no statement text, no QSqlQuery, no row reading of
   the engine (forEachRow, forEachScannedRow, FastStatement).
10. The storage seam: what one engine alone understands (the SQLite library's calls, its
   pragmas and catalogue, its row ids, attaching and vacuuming files) is written only in
   that engine's implementation (core/storage/sqlite_*) and in the dialect that spells each
   engine's words (core/storage/dialect.cpp). The program above the seam talks
   to the engine-neutral connection; only core/exchange, which reads the exchange's
   database files (SQLite files by the exchange format), includes the SQLite
   implementation's header.
11. The windows do not include the FTP client (core/net): they go through core/app.

Every breach is printed as FILE:LINE: what is wrong; the exit code is 1 when there is any.
"""
import os
import re
import sys

CORE_ORDER = ["base", "os", "storage", "formats", "net", "trust", "config", "model", "dict", "formula", "entry",
              "docs", "exchange", "app"]
UI_ORDER = ["app", "dict", "formula", "entry", "exchange", "main"]
WIDGET_MODULES = ("QtWidgets", "QtPrintSupport")
GUI_MODULES = ("QtGui",)
# The room that wraps each third-party library, by the start of its headers' names.
THIRD_PARTY = [
    (re.compile(r"^(sqlite3|libpq)"), "storage"),
    (re.compile(r"^(archive|archive_entry|pugixml|pugiconfig|xlsxwriter)"), "formats"),
    (re.compile(r"^curl/"), "net"),
    (re.compile(r"^(openssl/|crypto)"), "trust"),
]


def room_of(header):
    """The core room that may include a third-party header, or None for any other header."""
    for pattern, room in THIRD_PARTY:
        if pattern.match(header):
            return room
    return None
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CORE_CALLS = re.compile(r"\b(QApplication|qApp|processEvents)\b")
SQL_TEXT = re.compile(
    r'"\s*(select\s.*\sfrom\s|insert\s+into\s|update\s+\w+\s+set\s|delete\s+from\s|replace\s+into\s|'
    r"(create|drop)\s+(unique\s+)?(table|index|view|trigger)\s|alter\s+table\s|pragma\s)",
    re.IGNORECASE,
)
SQL_HEADERS = re.compile(r"^(QtSql|QSql)")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
CYRILLIC = re.compile("[\u0400-\u04FF]")
ENGINE_USE = re.compile(r"\b(QSqlQuery|forEachRow|forEachScannedRow|FastStatement)\b")
# What only the SQLite engine understands.
SQLITE_WORDS = re.compile(
    r"\bsqlite3_\w+|\bpragma[ _]\w+|\bsqlite_master\b|\browid\b|\battach\s+database\b|\bvacuum\b",
    re.IGNORECASE,
)
SQLITE_IMPLEMENTATION = "core/storage/sqlite_"
SQLITE_HEADER = "core/storage/sqlite_database.h"

# Qt classes by the module that holds them, for includes written as <QWidget> without a
# module prefix. Only the modules a layer must not use are listed.
WIDGET_CLASSES = re.compile(
    r"^Q(Widget|Dialog|MainWindow|Application|MessageBox|PushButton|Label|LineEdit|ComboBox|TableView|TreeView|"
    r"TreeWidget|ListWidget|HBoxLayout|VBoxLayout|GridLayout|FormLayout|GroupBox|ProgressBar|StyledItemDelegate|"
    r"AbstractItemView|HeaderView|Splitter|TabWidget|ToolButton|DateEdit|CheckBox|RadioButton|Menu|Frame|ScrollBar|"
    r"StatusBar|FileDialog|PrintDialog|PrintPreviewDialog|Printer|Style|SpinBox|TextEdit|PlainTextEdit|"
    r"DialogButtonBox|Layout|SizePolicy|Action|Shortcut)$"
)
GUI_CLASSES = re.compile(
    r"^Q(Color|Brush|Font|FontMetrics|Painter|Pixmap|Image|Icon|Pen|Palette|GuiApplication|TextDocument|"
    r"TextCursor|PdfWriter|PageLayout|PageSize|KeyEvent|MouseEvent|Screen|Window|Cursor|Validator|"
    r"RegularExpressionValidator|StandardItemModel|Clipboard|DesktopServices|ShowEvent|CloseEvent|ResizeEvent)$"
)


def module_of(header):
    """The Qt module a <...> include belongs to: 'widgets', 'gui' or None."""
    if header.startswith(WIDGET_MODULES):
        return "widgets"
    if header.startswith(GUI_MODULES):
        return "gui"
    name = header.split("/")[-1]
    if WIDGET_CLASSES.match(name):
        return "widgets"
    if GUI_CLASSES.match(name):
        return "gui"
    return None


def place(path):
    """(layer, folder) of a path relative to src, e.g. ('core', 'model')."""
    parts = path.split("/")
    if parts[0] in ("core", "ui") and len(parts) > 2:
        return parts[0], parts[1]
    return parts[0], None


def check(src):
    problems = []
    edges = {}
    texts = {"ui": {}, "cli": {}}  # message text -> first place it is typed
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            layer, folder = place(rel)
            with open(full, encoding="utf-8") as text:
                lines = text.read().split("\n")
            for number, line in enumerate(lines, 1):
                where = f"{rel}:{number}"
                code = line.split("//")[0]
                statements_here = layer == "core" and folder in ("model", "storage")
                if layer == "core" and not statements_here and not INCLUDE.match(line):
                    if SQL_TEXT.search(code):
                        problems.append(f"{where}: core/{folder} holds SQL; statements live in core/model")
                    if ENGINE_USE.search(code):
                        problems.append(f"{where}: core/{folder} uses {ENGINE_USE.search(code).group(1)}; "
                                        "statements live in core/model")
                if layer in ("ui", "cli") and not INCLUDE.match(line):
                    if SQL_TEXT.search(code):
                        problems.append(f"{where}: {layer} holds SQL; statements live in core/model")
                    if ENGINE_USE.search(code):
                        problems.append(f"{where}: {layer} uses {ENGINE_USE.search(code).group(1)}; "
                                        "statements live in core/model")
                    for literal in LITERAL.findall(code):
                        if CYRILLIC.search(literal):
                            texts[layer].setdefault(literal, where)
                if (not rel.startswith(SQLITE_IMPLEMENTATION) and rel != "core/storage/dialect.cpp"
                and not INCLUDE.match(line)
                        and not line.lstrip().startswith("#pragma") and SQLITE_WORDS.search(code)):
                    problems.append(f"{where}: {SQLITE_WORDS.search(code).group(0)} is the SQLite engine's own; "
                                    "it is written only in core/storage/sqlite_*")
                if layer == "core" and CORE_CALLS.search(code) and not INCLUDE.match(line):
                    problems.append(f"{where}: core calls {CORE_CALLS.search(code).group(1)}")
                m = INCLUDE.match(line)
                if not m:
                    continue
                bracket, header = m.groups()
                if layer in ("ui", "cli") and (
                    (bracket == "<" and SQL_HEADERS.match(header)) or header == "core/storage/database.h"
                ):
                    problems.append(f"{where}: {layer} includes {header}; statements live in core/model")
                if (header == SQLITE_HEADER and not rel.startswith("core/storage/")
                        and (layer, folder) != ("core", "exchange")):
                    problems.append(f'{where}: includes "{header}"; above the storage seam the program '
                                    "talks to core/storage/database.h")
                if layer == "ui" and header.startswith("core/net/"):
                    problems.append(f'{where}: the windows include "{header}"; they reach FTP through core/app')
                if bracket == "<":
                    kind = module_of(header)
                    if layer == "core" and kind:
                        problems.append(f"{where}: core includes <{header}> ({'widgets' if kind == 'widgets' else 'QtGui'})")
                    if layer == "paint" and kind == "widgets":
                        problems.append(f"{where}: paint includes the widget header <{header}>")
                    if layer == "cli" and kind == "widgets":
                        problems.append(f"{where}: cli includes the widget header <{header}>")
                    room = room_of(header)
                    if room and (layer, folder) != ("core", room):
                        problems.append(f"{where}: <{header}> belongs under core/{room} only")
                    continue
                target_layer, target_folder = place(header)
                if target_layer == "print" and layer not in ("ui", "print"):
                    problems.append(f'{where}: {layer} includes "{header}"; only the windows load the print module')
                if layer == "print" and target_layer in ("core", "paint", "ui", "cli"):
                    problems.append(f'{where}: the print module includes "{header}"; it stands alone')
                if target_layer not in ("core", "paint", "ui", "cli"):
                    continue
                if layer == "core" and target_layer != "core":
                    problems.append(f'{where}: core includes "{header}"')
                elif layer == "paint" and target_layer in ("ui", "cli"):
                    problems.append(f'{where}: paint includes "{header}"')
                elif layer == "cli" and target_layer == "ui":
                    problems.append(f'{where}: cli includes "{header}"')
                if layer == target_layer and layer in ("core", "ui") and folder and target_folder and folder != target_folder:
                    order = CORE_ORDER if layer == "core" else UI_ORDER
                    if folder not in order or target_folder not in order:
                        problems.append(f"{where}: {layer}/{folder or target_folder} is not a folder of the layout")
                    elif order.index(target_folder) > order.index(folder):
                        problems.append(f'{where}: {layer}/{folder} includes "{header}", a folder that comes after it')
                    edges.setdefault(f"{layer}/{folder}", set()).add(f"{layer}/{target_folder}")
    for text in sorted(set(texts["ui"]) & set(texts["cli"])):
        problems.append(f'{texts["cli"][text]}: the text "{text}" is typed in ui/ too ({texts["ui"][text]}); '
                        "a text both tell lives in core")
    # Cycles between folders (only possible where the order rule was already broken, but
    # said plainly all the same).
    for start in sorted(edges):
        seen, stack = set(), [(start, [start])]
        while stack:
            node, path = stack.pop()
            for nxt in sorted(edges.get(node, ())):
                if nxt == start:
                    problems.append("include cycle between folders: " + " -> ".join(path + [start]))
                    stack.clear()
                    break
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append((nxt, path + [nxt]))
    return problems


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} breach(es) of the layer rules")
        return 1
    print("layer rules: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
