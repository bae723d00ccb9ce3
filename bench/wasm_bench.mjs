// The npm package's side of bench/wasm_bench.sh: generates an instance's text (dropped as it
// comes) or verifies a file, through its FileHandle (as docs/npm.md tells Node users to) or
// read as a stream, twice, and prints the seconds each took (the
// first in a new process, its code still being compiled; the second warm), the seconds init()
// took before them (reading, compiling and instantiating the module) and the module's memory
// after them.
// `read FILE` reads the file as verify does and drops it: what Node's stream alone costs.
// Usage: node wasm_bench.mjs PACKAGE_DIR text TYPE N INSTANCE | verify FILE | stream FILE | read FILE
import { createReadStream } from 'node:fs';
import { open } from 'node:fs/promises';
import { basename, join } from 'node:path';

const [pkg, what, ...args] = process.argv.slice(2);
const ig = await import(join(pkg, 'node.js'));
const t_init = performance.now();
await ig.init();
const init = (performance.now() - t_init) / 1000;
async function run() {
  if (what === 'text') {
    let bytes = 0;
    for await (const c of ig.text(args[0], Number(args[1]), Number(args[2]))) bytes += c.length;
    return `${bytes} bytes`;
  }
  if (what === 'verify') {
    const file = await open(args[0]);
    try {
      return (await ig.verify(file, { name: basename(args[0]) })).message;
    } finally {
      await file.close();
    }
  }
  const stream = createReadStream(args[0], { highWaterMark: 1 << 20 });
  if (what === 'read') {
    let bytes = 0;
    for await (const c of stream) bytes += c.length;
    return `${bytes} bytes`;
  }
  const v = await ig.verify(stream, { name: basename(args[0]) });
  return v.message;
}
const seconds = [];
let result;
for (let k = 0; k < 2; ++k) {
  const t0 = performance.now();
  result = await run();
  seconds.push((performance.now() - t0) / 1000);
}
console.log(JSON.stringify({ init, cold: seconds[0], warm: seconds[1], memory: ig.memoryBytes(), result }));
