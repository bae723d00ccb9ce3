#!/usr/bin/env python3
"""Doxygen's input filter for the public headers: their comments are plain `//` and `/* */`
comments, written for a reader of the header; Doxygen takes only its own markers. A comment
that stands right above a declaration, or after one on its line, at namespace, class or enum
level, becomes that declaration's documentation; the comment that opens a file describes the
file. Comments inside function bodies, and those followed by a blank line (section headings,
notes on a group), stay plain. Only comment markers change, and a line opens the file's comment."""

import re
import sys

SCOPE_OPENERS = re.compile(r'\b(namespace|class|struct|enum|union)\b|extern\s+"C"')


def split_code_comment(line):
    """Returns (code, marker, comment) for the first comment on the line that is outside a
    string or character literal, or (line, None, '')."""
    i, quote = 0, None
    while i < len(line):
        c = line[i]
        if quote:
            if c == '\\':
                i += 2
                continue
            if c == quote:
                quote = None
        elif c in '"\'':
            quote = c
        elif line.startswith('//', i) or line.startswith('/*', i):
            return line[:i], line[i:i + 2], line[i + 2:]
        i += 1
    return line, None, ''


def filter_header(text):
    lines = text.split('\n')
    out = list(lines)
    stack = []  # 'scope' or 'body', one per open brace
    pending = ''  # the code since the last ';', '{' or '}': what a '{' opens
    in_block = False  # inside a /* */ comment that began on an earlier line
    block_start = None
    file_comment_done = False

    def at_scope():
        return all(kind == 'scope' for kind in stack)

    def next_code_line(i):
        """Index of the first line after i that is not a comment's continuation, or None when
        a blank line comes first."""
        j = i + 1
        while j < len(lines):
            s = lines[j].strip()
            if s == '':
                return None
            if not (s.startswith('//') or s.startswith('*') or s.startswith('/*')):
                return j
            j += 1
        return None

    def last_enumerator(code, i):
        """Whether the code is an enumerator with no comma, the last before the enum's '}'."""
        after = next((s.strip() for s in lines[i + 1:] if s.strip()), '')
        return re.search(r'\w\s*$', code) is not None and after.startswith('}')

    for i, line in enumerate(lines):
        if in_block:
            if '*/' in line:
                in_block = False
                rest = line[line.index('*/') + 2:]
                line = rest
            else:
                continue
        code, marker, comment = split_code_comment(line)
        # The opening comment, before any declaration, describes the file.
        if not file_comment_done and code.strip() not in ('', '#pragma once'):
            file_comment_done = True  # a declaration came first: the file has no comment
        if marker and not file_comment_done:
            file_comment_done = True
            if comment.startswith(('/', '*', '!')):
                continue  # already Doxygen's
            if marker == '//':
                j = i
                while j < len(lines) and lines[j].strip().startswith('//'):
                    out[j] = lines[j].replace('//', '///', 1)
                    j += 1
                out[i] = code + '/// \\file\n' + out[i][len(code):]
            else:
                out[i] = code + '/** \\file\n' + line[len(code) + 2:]
                in_block = '*/' not in comment
                block_start = None
            continue
        if marker:
            doc = at_scope() and not comment.startswith(('/', '*', '!'))
            if doc and code.strip() == '':
                # A comment on a line of its own: documents what follows unless a blank
                # line separates them.
                doc = next_code_line(i) is not None
                if doc:
                    out[i] = line.replace(marker, marker + ('/' if marker == '//' else '*'), 1)
            elif doc and not code.lstrip().startswith('}') and (
                    code.rstrip().endswith((';', ',')) or last_enumerator(code, i)):
                # After a member, an enumerator or a declaration on its line (not after the
                # brace that closes a scope, where it names the scope).
                out[i] = code + marker + ('/<' if marker == '//' else '*<') + comment
            else:
                doc = False
            if marker == '/*' and '*/' not in comment:
                in_block = True
                block_start = i if doc else None
        # Track braces in the code.
        for c in code if not (marker == '/*' and '*/' in comment) else code + comment.split('*/', 1)[1]:
            if c == '{':
                stack.append('scope' if SCOPE_OPENERS.search(pending) else 'body')
                pending = ''
            elif c == '}':
                if stack:
                    stack.pop()
                pending = ''
            elif c == ';':
                pending = ''
            else:
                pending += c
        pending += ' '
    return '\n'.join(defines_before_their_comment(out))


def defines_before_their_comment(lines):
    """A macro that a function's comment names may sit between the comment and the function
    (its argument's default): the comment is the function's, so the macro goes above it."""
    out = list(lines)
    i = 0
    while i < len(out):
        first = out[i].lstrip()
        if not first.startswith(('///', '/**')) or '\\file' in first:
            i += 1
            continue
        j = i + 1  # past the comment
        if first.startswith('/**'):
            while '*/' not in out[j - 1]:
                j += 1
        else:
            while j < len(out) and out[j].lstrip().startswith('///'):
                j += 1
        k = j  # past the macros
        while k < len(out) and out[k].lstrip().startswith('#define') and not out[k].rstrip().endswith('\\'):
            k += 1
        if k > j and k < len(out) and out[k].strip() and not out[k].lstrip().startswith('#'):
            out[i:k] = out[j:k] + out[i:j]
        i = k
    return out


if __name__ == '__main__':
    with open(sys.argv[1], encoding='utf-8') as f:
        sys.stdout.write(filter_header(f.read()))
