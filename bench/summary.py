#!/usr/bin/python3
"""Reads the benchmarks' JSON files of one run and prints each figure as a ratio to its
anchor (medians), with its goal, as one table; writes the ratios to ratios.json.

Usage: summary.py BUILD_BENCH_FOLDER"""
import json
import math
import os
import sys

folder = sys.argv[1]


def medians(name):
    """Median real time of each benchmark of a file, by its name without suffixes."""
    times = {}
    for b in json.load(open(os.path.join(folder, name + ".json")))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        key = b.get("run_name", b["name"]).split("/min_time")[0].split("/iterations")[0].replace("/manual_time", "")
        key = key.replace("/real_time", "")
        times[key] = b["real_time"] if "real_time" in b else b["cpu_time"]
    return times


def evaluator():
    times = {}
    for b in json.load(open(os.path.join(folder, "eval.json")))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        who, shape = b.get("run_name", b["name"]).split("/", 1)
        times.setdefault(shape, {})[who] = b["cpu_time"]
    vs_minimal = [t["zelvan"] / t["minimal"] for t in times.values()]
    vs_muparser = [t["muparser"] / t["zelvan"] for t in times.values()]
    geomean = lambda values: math.exp(sum(math.log(v) for v in values) / len(values))
    return geomean(vs_minimal), max(vs_minimal), geomean(vs_muparser)


geo, worst, muparser = evaluator()
entry = medians("entry")
control = medians("control")
template = medians("template")
exchange = medians("exchange")
startup = medians("startup")
ftp = medians("ftp")
report = medians("report")
spreadsheet = medians("spreadsheet")
scale = medians("scale")
pg = medians("pg")

# (key, what, ratio, goal, True when the ratio must be at most the goal)
rows = [
    ("evaluator_vs_minimal", "evaluator vs minimal recursive descent (geomean)", geo, 1.5, True),
    ("evaluator_worst_shape_vs_minimal", "evaluator vs minimal, worst shape", worst, 2.0, True),
    ("muparser_vs_evaluator", "muparser time / evaluator time", muparser, 30, False),
    ("save_vs_raw", "save 3,000 cells among 1M vs raw SQLite", entry["save/zelvan"] / entry["save/raw_sqlite"], 1.5, True),
    ("save_5m_vs_100k", "save 10,000 cells into 5M values / into 100k", scale["save/5m"] / scale["save/100k"], 1.5, True),
    ("cross_lookup_vs_raw", "cross-form lookup vs raw prepared lookup", control["cross/zelvan"] / control["cross/raw_sqlite"], 1.3, True),
    ("control_vs_raw_minimal", "one-form control vs raw sqlite3 + minimal evaluator",
     control["one_form/zelvan"] / control["one_form/raw_minimal"], 1.0, True),
    ("open_form_vs_tableview_reading", "open a 40x300 form vs reused table view reading the values",
     entry["open/zelvan"] / entry["open/tableview_reading"], 1.2, True),
    ("paste_vs_model", "paste 12,000 values vs setting them into the model", entry["paste/zelvan"] / entry["paste/model_setdata"], 2.0, True),
    ("xlsx_export_vs_plain_libxlsxwriter", "export a 40x300 form to xlsx vs plain libxlsxwriter",
     spreadsheet["export/zelvan"] / spreadsheet["export/plain_libxlsxwriter"], 1.5, True),
    ("xlsx_import_vs_openpyxl", "import a 40x300 xlsx (process) vs openpyxl read (process)",
     spreadsheet["import/zelvan_cli"] / spreadsheet["import/openpyxl"], 1.0, True),
    ("startup_vs_same_work", "start-up vs Qt program doing the same work once",
     startup["startup/zelvan"] / startup["startup/same_work"], 1.05, True),
    ("startup_vs_bare_qt", "start-up vs stand-alone Qt Widgets window", startup["startup/zelvan"] / startup["startup/bare"], 1.6, True),
    ("export_vs_vacuum_into", "export of 1M values vs sqlite3 VACUUM INTO + sync",
     exchange["export/zelvan"] / exchange["export/sqlite3_vacuum_into"], 1.3, True),
    ("return_vs_sqlite_tools", "return of 1M values vs sqlite3 .backup, .restore, quick_check",
     exchange["return/zelvan"] / exchange["return/sqlite3_tools"], 1.3, True),
    ("copy_4000_vs_1000_files", "export of 4,000 documents / of 1,000",
     exchange["copy/documents/4000"] / exchange["copy/documents/1000"], 5.0, True),
    ("template_fill_vs_repack", "fill a 300-row template vs re-pack unchanged", template["template/fill"] / template["template/unchanged"], 2.0, True),
    ("ftp_upload_vs_curl", "FTP upload throughput vs curl", ftp["upload/curl"] / ftp["upload/zelvan"], 0.8, False),
    ("report_first_page_vs_qpainter", "report of 10,000: first page vs QPainter alone",
     report["first_page/zelvan"] / report["first_page/direct_qpainter"], 2.0, True),
    ("pg_save_vs_raw", "server: save 10,000 cells among 1M vs libpq, same statements",
     pg["pg_save/zelvan"] / pg["pg_save/raw_libpq"], 1.3, True),
    ("pg_open_form_vs_raw", "server: open a 40x300 form vs libpq reading the rows",
     pg["pg_open/zelvan"] / pg["pg_open/raw_libpq"], 1.3, True),
    ("pg_control_vs_sqlite", "server: one-form control vs the same on a database file",
     pg["pg_control/server"] / pg["pg_control/sqlite"], 2.0, True),
    ("pg_two_writers", "server: two processes saving at once, median vs a lone save",
     pg["pg_writers/2"] / pg["pg_writers/1"], 2.0, True),
    ("pg_five_writers", "server: five processes saving at once, median vs a lone save",
     pg["pg_writers/5"] / pg["pg_writers/1"], 2.0, True),
    ("pg_copy_in_vs_copy", "server: db copy of 1M values vs psql copy",
     pg["pg_copy/db_copy"] / pg["pg_copy/psql_copy"], 1.5, True),
    ("report_pdf_vs_qpdfwriter", "report of 10,000 as PDF vs QPdfWriter alone", report["pdf/zelvan"] / report["pdf/qpdfwriter"], 1.5, True),
]
with open(os.path.join(folder, "ratios.json"), "w") as out:
    json.dump({key: round(ratio, 4) for key, _, ratio, _, _ in rows}, out, indent=2)
print(f"{'figure':58} {'ratio':>8} {'goal':>8}  met")
for key, what, ratio, goal, at_most in rows:
    met = ratio <= goal if at_most else ratio >= goal
    print(f"{what:58} {ratio:8.2f} {('<= ' if at_most else '>= ') + str(goal):>8}  {'yes' if met else 'no'}")
