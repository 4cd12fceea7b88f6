// Reads a drawing with an independent DWG reader and prints, as JSON, the
// reader's status on opening it and what the translator's tests compare:
// layers, drawing variables, the active view, the label block, points,
// inserts with their attributes (from the reader's converted database), and
// the 3D polylines and subdivision meshes (through its object access, where
// the converted database does not map them).
// Usage: node read-dwg.mjs <modules folder> <drawing> [status]
// (with "status", only the status is printed)
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const base = process.argv[2] + '/node_modules/@mlightcad/libredwg-web/';
const { LibreDwg } = await import(pathToFileURL(base + 'dist/libredwg-web.js').href);
const lib = await LibreDwg.create(base + 'wasm/');
// The reader's own status of the opening (0: nothing to complain about; its
// error bits otherwise), printed with what it read.
lib.wasmInstance.FS.writeFile('drawing.dwg', new Uint8Array(readFileSync(process.argv[3])));
const opened = lib.wasmInstance.dwg_read_file('drawing.dwg');
const dwg = opened.data;
if (!dwg) {
  console.error(`the reader refused the drawing (status ${opened.error})`);
  process.exit(2);
}
if (process.argv[4] === 'status') {
  console.log(JSON.stringify({ status: opened.error }));
  process.exit(0);
}
const db = lib.convert(dwg);
const heap = lib.wasmInstance;

const handleOf = (tio) => Number(lib.dwg_obj_get_handle_value(lib.dwg_obj_generic_to_object(tio)));
const ownerOf = (tio) => lib.dwg_ref_get_absref(lib.dwg_dynapi_common_value(tio, 'ownerhandle').data);
const value = (tio, field) => lib.dwg_dynapi_entity_value(tio, field).data;
const header = (field) => lib.dwg_dynapi_header_value(dwg, field).data;
const p3 = (p) => [p.x, p.y, p.z];

const out = {
  status: opened.error,
  layers: db.tables.LAYER.entries.map((l) => ({ name: l.name, color: l.colorIndex })),
  header: {
    PDMODE: header('PDMODE'), PDSIZE: header('PDSIZE'), INSUNITS: header('INSUNITS'),
    EXTMIN: p3(header('EXTMIN')), EXTMAX: p3(header('EXTMAX')),
  },
  vports: db.tables.VPORT.entries.map((v) => ({
    name: v.name, center: [v.center.x, v.center.y], height: v.viewHeight, width: v.viewHeight * v.aspectRatio,
  })),
  blocks: [], points: [], inserts: [], polylines: [], meshes: [],
};

for (const block of db.tables.BLOCK_RECORD.entries) {
  const entry = { name: block.name, attdefs: [] };
  for (const e of block.entities || []) {
    if (e.type === 'POINT' && block.name === '*Model_Space') {
      out.points.push({ position: p3(e.position), normal: p3(e.extrusionDirection), layer: e.layer });
    } else if (e.type === 'INSERT' && block.name === '*Model_Space') {
      out.inserts.push({
        block: e.name, position: p3(e.insertionPoint), layer: e.layer,
        attribs: (e.attribs || []).map((a) => ({ text: a.text.text, tag: a.tag, layer: a.layer, height: a.text.textHeight,
          normal: p3(a.text.extrusionDirection) })),
      });
    } else if (e.type === 'ATTDEF') {
      entry.attdefs.push({ tag: e.tag, prompt: e.prompt, height: e.text.textHeight, fieldLength: e.fieldLength,
        flags: e.flags, layer: e.layer, position: [e.text.startPoint.x, e.text.startPoint.y], handle: parseInt(e.handle, 16) });
    }
  }
  out.blocks.push(entry);
}
// The default text of attribute definitions, by handle.
const defaults = new Map();
for (const e of lib.dwg_getall_entity_by_type(dwg, 3)) defaults.set(handleOf(e), { text: value(e, 'default_value'), elevation: value(e, 'elevation') });
for (const b of out.blocks) for (const a of b.attdefs) Object.assign(a, defaults.get(a.handle) || {});

// Polyline vertices by owner, in handle order.
const children = new Map();
for (const e of lib.dwg_getall_entity_by_type(dwg, 11)) {
  const owner = ownerOf(e);
  if (!children.has(owner)) children.set(owner, []);
  children.get(owner).push({ handle: handleOf(e), point: p3(value(e, 'point')) });
}
const layerNames = new Map(db.tables.LAYER.entries.map((l) => [parseInt(l.handle, 16), l.name]));
const layerOf = (e) => layerNames.get(lib.dwg_ref_get_absref(lib.dwg_dynapi_common_value(e, 'layer').data));
for (const e of lib.dwg_getall_entity_by_type(dwg, 16)) {
  const items = (children.get(handleOf(e)) || []).sort((a, b) => a.handle - b.handle);
  out.polylines.push({ closed: (value(e, 'flag') & 1) === 1, layer: layerOf(e), vertices: items.map((i) => i.point) });
}
// Subdivision meshes (the reader's type number for the MESH class):
// vertices, the face list and the subdivision level, from its object access.
for (const e of lib.dwg_getall_entity_by_type(dwg, 663)) {
  const numverts = value(e, 'num_vertex');
  const numfaces = value(e, 'num_faces');
  const vertexAt = value(e, 'vertex') >> 3;
  const facesAt = value(e, 'faces') >> 2;
  const vertices = [];
  for (let i = 0; i < numverts; ++i) vertices.push([0, 1, 2].map((k) => heap.HEAPF64[vertexAt + 3 * i + k]));
  const faces = [];
  for (let i = 0; i < numfaces; ++i) faces.push(heap.HEAPU32[facesAt + i]);
  out.meshes.push({ numverts, numfaces, level: value(e, 'num_subdiv_vertex'), layer: layerOf(e), vertices, faces });
}
console.log(JSON.stringify(out));
