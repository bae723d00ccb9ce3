// The package under Node: the module's .wasm read from beside this file, not fetched.
import { readFile } from 'node:fs/promises';
import createInstgen from './instgen_wasm.mjs';
import { setLoader } from './loader.js';

setLoader(async () => createInstgen({ wasmBinary: await readFile(new URL('./instgen_wasm.wasm', import.meta.url)) }));

export * from './instgen.js';
