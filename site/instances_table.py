#!/usr/bin/env python3
"""Makes the site's page of the canonical instances: one row per file with the figures
`instgen stats --format json` gives (its columns, in its order), joined by name with the
type, instance and size of the canonical list (instgen.files()); the table sorts by any
column in the page (static/table.js). Above it, each type's picture from docs/instances/.

Usage: PYTHONPATH=build/python python3 site/instances_table.py --instgen build/bin/instgen --out PAGE.md
"""

import argparse
import html
import json
import subprocess

import instgen

# Columns of the canonical list shown beside the figures, after the name.
LISTED = [("type", "type"), ("instance", "instance"), ("bytes", "bytes")]


def cell(value):
    if isinstance(value, str):
        return f"<td>{html.escape(value)}</td>"
    text = value.text if isinstance(value, _Number) else str(value)
    return f'<td class="num">{html.escape(text)}</td>'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--instgen", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    # The figures as the command prints them: the number text is kept as it is (two or six
    # decimals), never re-formatted here.
    out = subprocess.run([args.instgen, "stats", "--format", "json"], check=True, capture_output=True, text=True).stdout
    rows = json.loads(out, parse_float=_Number)
    listed = {f.name: f for f in instgen.files()}
    if [r["name"] for r in rows] != list(listed):
        raise SystemExit("instances_table: `instgen stats` and instgen.files() name different files")
    figures = list(rows[0])
    columns = [figures[0]] + [label for label, _ in LISTED] + figures[1:]
    head = "".join(f'<th scope="col"><button type="button">{html.escape(c)}</button></th>' for c in columns)
    body = []
    for r in rows:
        info = listed[r["name"]]
        cells = [cell(r[figures[0]])] + [cell(getattr(info, field)) for _, field in LISTED]
        cells += [cell(r[c]) for c in figures[1:]]
        body.append("<tr>" + "".join(cells) + "</tr>")
    types = list(dict.fromkeys(f.type for f in listed.values()))
    pictures = "\n\n".join(f"### Type {t}\n\n![the values of type {t}](docs/instances/{t}.svg)" for t in types)
    table = (f'<table class="instances sortable" id="instances">\n<caption>The {len(rows)} canonical files: '
             "select a column's heading to sort by it, again to reverse</caption>\n"
             f"<thead><tr>{head}</tr></thead>\n<tbody>\n" + "\n".join(body) + "\n</tbody>\n</table>")
    page = f"""# The instances

The figures of the canonical files, as `instgen stats` gives them (what each column is:
[the figures](docs/instances.md#the-figures)); `bytes` is the file's size with CR LF line ends.
Any of them can be [generated](generate.md) in the browser, and a download [verified](verify.md).

```{{raw}} html
{table}
<script src="_static/table.js"></script>
```

## The values by type

{pictures}
"""
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)


class _Number(float):
    """A JSON number that keeps its text, so that the page shows the command's digits."""

    def __new__(cls, text):
        number = super().__new__(cls, text)
        number.text = text
        return number


if __name__ == "__main__":
    main()
