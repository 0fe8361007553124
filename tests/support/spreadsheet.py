#!/usr/bin/python3
"""openpyxl as the tests' independent reader and writer of .xlsx files.

read FILE        prints the workbook as JSON: for each sheet its name, its cells
                 ({"B3": ["n", 12.5]}: n number, s text, d date, b logical), its merged
                 ranges and its frozen corner.
write FILE SPEC  writes a workbook from a JSON spec: {"sheets": [{"name": ..., "cells":
                 {"B3": 12.5, "C3": "текст", "D3": {"date": "2026-01-31"}}}]}.
"""
import datetime
import json
import sys

import openpyxl


def read(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                value = cell.value
                if isinstance(value, datetime.datetime):
                    value = value.isoformat()
                cells[cell.coordinate] = [cell.data_type, value]
                fill = cell.fill.fgColor.rgb if cell.fill and cell.fill.fill_type else None
                if fill:
                    cells[cell.coordinate].append(str(fill)[-6:])
                cells[cell.coordinate].append(cell.number_format)
        grey = sorted(c.coordinate for row in sheet.iter_rows() for c in row
                      if c.fill and c.fill.fill_type and str(c.fill.fgColor.rgb).endswith("808080"))
        sheets.append({
            "name": sheet.title,
            "cells": cells,
            "merged": sorted(str(r) for r in sheet.merged_cells.ranges),
            "freeze": sheet.freeze_panes,
            "grey": grey,
        })
    print(json.dumps({"sheets": sheets, "title": book.properties.title,
                      "subject": book.properties.subject, "creator": book.properties.creator},
                     ensure_ascii=False))


def write(path, spec_path):
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    book = openpyxl.Workbook()
    book.remove(book.active)
    for sheet_spec in spec["sheets"]:
        sheet = book.create_sheet(sheet_spec["name"])
        for where, value in sheet_spec["cells"].items():
            if isinstance(value, dict) and "date" in value:
                sheet[where] = datetime.datetime.fromisoformat(value["date"])
            else:
                sheet[where] = value
    book.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
