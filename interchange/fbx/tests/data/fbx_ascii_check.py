#!/usr/bin/env python3
"""Reads an ASCII FBX 7 file independently of the kit and checks its objects.

  fbx_ascii_check.py IN          check the file; print its object counts
  fbx_ascii_check.py canon IN    print its objects and connections in a form
                                 without ids or order: each object by its
                                 record and full name, ids replaced by names,
                                 reals to 12 significant digits (a matrix
                                 stored relative to another and rebuilt on
                                 reading may move in its last digit)

Parses the field tree (names, values, nested blocks; ";" comment lines),
then checks what a reader relies on:
  - every object of the "Objects" section has an id of its own;
  - the "Definitions" count of each object type equals the number of objects
    of that record name (GlobalSettings, written in the header, counts once);
  - every connection ("C") names objects the file holds, or the root (0);
  - no object of a class writer is written twice.
Prints one line per record name with its object count ("Material 3") and
exits 1 with the problems on the standard error stream when a check fails.
"""
import re
import sys

TOKEN = re.compile(r'\s*(?:"((?:[^"\\]|\\.)*)"|([^\s,{}"]+)|(,)|(\{)|(\}))')


class Field:
    def __init__(self, name, values):
        self.name = name
        self.values = values
        self.children = []


def parse(text):
    root = Field('', [])
    stack = [root]
    for number, line in enumerate(text.split('\n'), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith(';'):
            continue
        if stripped == '}':
            if len(stack) < 2:
                raise ValueError('line %d: unbalanced "}"' % number)
            stack.pop()
            continue
        head = re.match(r'([A-Za-z0-9_|]+):\s*(.*)$', stripped)
        if not head:
            # A value list continued on the next line ("a: 1,2,\n 3").
            if stack[-1].children:
                stack[-1].children[-1].values.extend(values_of(stripped, number)[0])
                continue
            raise ValueError('line %d: no field name: %r' % (number, stripped))
        values, opens = values_of(head.group(2), number)
        field = Field(head.group(1), values)
        stack[-1].children.append(field)
        if opens:
            stack.append(field)
    if len(stack) != 1:
        raise ValueError('%d blocks left open' % (len(stack) - 1))
    return root


def values_of(text, number):
    values = []
    opens = False
    pos = 0
    while pos < len(text):
        match = TOKEN.match(text, pos)
        if not match or match.end() == pos:
            if text[pos:].strip() == '':
                break
            raise ValueError('line %d: cannot read %r' % (number, text[pos:]))
        pos = match.end()
        quoted, plain, _, opening, _ = match.groups()
        if quoted is not None:
            values.append(quoted)
        elif plain is not None:
            values.append(plain)
        elif opening:
            opens = True
    return values, opens


def child(field, name):
    for c in field.children:
        if c.name == name:
            return c
    return None


def check(root):
    problems = []
    objects = child(root, 'Objects')
    if objects is None:
        return ['no Objects section'], {}
    ids = {}
    counts = {}
    for record in objects.children:
        if not record.values:
            problems.append('%s without id' % record.name)
            continue
        object_id = record.values[0]
        if object_id in ids:
            problems.append('id %s written twice (%s and %s)' % (object_id, ids[object_id], record.name))
        ids[object_id] = record.name
        counts[record.name] = counts.get(record.name, 0) + 1
    if child(root, 'GlobalSettings') is not None:
        counts['GlobalSettings'] = counts.get('GlobalSettings', 0) + 1
    definitions = child(root, 'Definitions')
    declared = {}
    for entry in definitions.children if definitions else []:
        if entry.name != 'ObjectType' or not entry.values:
            continue
        count = child(entry, 'Count')
        declared[entry.values[0]] = int(count.values[0]) if count and count.values else 0
    for name in sorted(set(declared) | set(counts)):
        if declared.get(name, 0) != counts.get(name, 0):
            problems.append('type %s: %d declared, %d written' % (name, declared.get(name, 0), counts.get(name, 0)))
    connections = child(root, 'Connections')
    for c in connections.children if connections else []:
        if c.name != 'C':
            continue
        for end in connection_ends(c):
            if end != '0' and end not in ids:
                problems.append('connection %s names unknown object %s' % (','.join(c.values), end))
    return problems, counts


# The positions of the two object ids of a connection, by its kind: OO and
# EO (source, destination), OP (source, destination, property), PO (source,
# property, destination), PP (source, property, destination, property).
ENDS = {'OO': (1, 2), 'OP': (1, 2), 'EO': (1, 2), 'EP': (1, 2), 'PO': (1, 3), 'PP': (1, 3)}


def connection_ends(c):
    positions = ENDS.get(c.values[0] if c.values else '', ())
    return [c.values[p] for p in positions if p < len(c.values)]


# Fields whose values are object ids.
ID_FIELDS = {'Node', 'Object'}


REAL = re.compile(r'^-?[0-9]*\.[0-9]+(?:e[-+]?[0-9]+)?$|^-?[0-9]+e[-+]?[0-9]+$')


def rounded(text):
    return ('%.12g' % float(text)) if REAL.match(text) else text


def canon(root):
    objects = child(root, 'Objects')
    names = {'0': 'Model::RootNode'}
    for record in objects.children if objects else []:
        if len(record.values) > 1:
            names[record.values[0]] = record.values[1]

    def render(field, depth):
        values = [names.get(v, v) if field.name in ID_FIELDS else v for v in field.values]
        if field.name == 'a':
            values = [rounded(v) for part in values for v in part.split(',')]
        else:
            values = [rounded(v) for v in values]
        lines = ['%s%s: %s' % ('  ' * depth, field.name, ','.join(values))]
        for c in field.children:
            lines.extend(render(c, depth + 1))
        return lines

    blocks = []
    for record in objects.children if objects else []:
        head = Field(record.name, record.values[1:])
        head.children = record.children
        blocks.append('\n'.join(render(head, 0)))
    connections = child(root, 'Connections')
    links = []
    for c in connections.children if connections else []:
        if c.name != 'C':
            continue
        values = list(c.values)
        for p in ENDS.get(values[0], ()):
            if p < len(values):
                values[p] = names.get(values[p], '?' + values[p])
        links.append('C: ' + ','.join(values))
    return '\n'.join(sorted(blocks) + sorted(links)) + '\n'


def main():
    args = sys.argv[1:]
    mode = args.pop(0) if len(args) == 2 and args[0] == 'canon' else 'check'
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    with open(args[0], encoding='utf-8', errors='replace') as f:
        text = f.read()
    try:
        root = parse(text)
    except ValueError as error:
        sys.stderr.write('%s: %s\n' % (args[0], error))
        return 1
    if mode == 'canon':
        sys.stdout.write(canon(root))
        return 0
    problems, counts = check(root)
    for name in sorted(counts):
        print('%s %d' % (name, counts[name]))
    for problem in problems:
        sys.stderr.write(problem + '\n')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
