// Reads a drawing with a second independent DWG reader (its own parser of
// every section) and prints, as JSON, whether it read the drawing, its error
// code (0: none), the format it saw, and the layers and blocks it found with
// the kinds of their entities.
// Usage: node read-dwg-second.mjs <modules folder> <drawing> [status]
// (with "status", only whether it read the drawing, the error and the format)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const createModule = require(process.argv[2] + '/node_modules/@mlightcad/libdxfrw-web/dist/libdxfrw.js');
// The reader's own diagnostics stay out of the JSON.
const lib = await createModule({ print: () => {}, printErr: () => {} });
const bytes = new Uint8Array(readFileSync(process.argv[3]));

const handlerOf = (database) => {
  const handler = new lib.DRW_FileHandler();
  handler.database = database;
  return handler;
};
// The reader's status, from its drawing reader.
const reader = new lib.DRW_DwgR(bytes);
const read = reader.read(handlerOf(new lib.DRW_Database()), false);
const status = { read, error: reader.getError().value, version: reader.getVersion().value };
if (process.argv[4] === 'status') {
  console.log(JSON.stringify(status));
  process.exit(0);
}

// The content, from its file import, which files the entities under their
// blocks.
const database = new lib.DRW_Database();
const imported = handlerOf(database).fileImport(bytes, database, false, false);

const list = (items, each) => {
  const out = [];
  for (let i = 0; i < items.size(); ++i) out.push(each(items.get(i)));
  return out;
};
const kinds = new Map(
  Object.entries(lib.DRW_ETYPE).filter(([, v]) => v && typeof v.value === 'number').map(([k, v]) => [v.value, k]));
console.log(JSON.stringify({
  ...status,
  imported,
  layers: list(database.layers, (l) => ({ name: l.name, color: l.color })),
  blocks: list(database.blocks, (b) => ({ name: b.name, entities: list(b.entities, (e) => kinds.get(e.eType.value)) })),
}));
