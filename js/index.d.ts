/**
 * instgen in WebAssembly: the benchmark instances written, verified, loaded and described by
 * the instgen library itself, byte for byte as its programs write them, in Node and in
 * browsers.
 *
 * Call {@link init} once and await it before anything else. Instance types are named by their
 * tags (`"I"`, `"II"`, ...; {@link types} lists them); `n` is the number of items, `instance`
 * the instance's number from 1 in its stream, and the stream's seed is `n` unless given.
 * Arguments of the wrong kind throw a `TypeError`, values out of range a `RangeError`, each
 * with the library's message.
 *
 * @packageDocumentation
 */

/** The version of the library the package is built from, e.g. `"0.4.0"`. */
export const version: string;

/** Loads the WebAssembly module (once; later calls give the same promise). */
export function init(): Promise<void>;

/** Line ends: `"crlf"`, as the canonical files have them, or `"lf"`. */
export type Eol = 'crlf' | 'lf';

/** Which instance of which stream. */
export interface InstanceOptions {
  /** The stream's seed, 0 to 2^32 - 1; `n` (the canonical stream) unless given. */
  seed?: number;
}

/** Options of the text of an instance file. */
export interface TextOptions extends InstanceOptions {
  /** The file's line ends; `"crlf"` unless given. */
  eol?: Eol;
}

/** An instance's values, items counted from 0. */
export interface Instance {
  /** The number of items. */
  n: number;
  /** The `n` weights. */
  weights: Float64Array;
  /** The `n(n-1)/2` pair values of the upper triangle, row by row: (0,1), (0,2), ... (n-2,n-1). */
  pairs: Float64Array;
}

/**
 * The values of an instance, drawn by the generator.
 * @param options.values `"file"` (unless given): each value as the file's two-decimal field
 *   reads back, so that the result equals {@link load} of the file; `"exact"`: the doubles
 *   the rules compute, before they are formatted.
 */
export function generate(type: string, n: number, instance: number,
                         options?: InstanceOptions & { values?: 'file' | 'exact' }): Instance;

/**
 * The bytes of the instance's file, as its program writes them, as a stream made chunk by
 * chunk as it is read (a few hundred KB each): the whole text is never held. Cancelling the
 * stream frees what it holds in the module.
 */
export function text(type: string, n: number, instance: number, options?: TextOptions): ReadableStream<Uint8Array>;

/**
 * The size in bytes of the file {@link text} gives: exact, found by drawing the instance
 * without formatting it (about half the time of writing it); with `bound: true`, at once, a
 * lower bound short of it by the values wider than the narrowest field (none in type III,
 * a few KB in I and II, under 2 % in IV).
 */
export function textSize(type: string, n: number, instance: number,
                         options?: TextOptions & { bound?: boolean }): number;

/** The verdict on a file, as `instgen verify` reports it. */
export interface Verdict {
  /** `"ok"`; or what is wrong with the file. */
  kind: 'ok' | 'differs' | 'truncated' | 'repeated' | 'unreadable';
  /** The first line at fault (for `"ok"`, the line after the last). */
  line: number;
  /** Whole copies of the instance before the fault (or in all). */
  copies: number;
  /** What `instgen verify` prints after the file's name, e.g. `"OK"` or `"differs at line 7: ..."`. */
  message: string;
}

/**
 * A file opened under Node with `fs.promises.open` (its `FileHandle`), as {@link verify} and
 * {@link load} use it. It is read from its start, straight into the module's memory where the
 * module takes the next piece (1 MiB at a time in verify), with no chunk made in JavaScript:
 * the fastest way to verify a file under Node. The handle is left open, at the position it
 * had: close it yourself.
 */
export interface FileHandle {
  /** The file descriptor; a `FileHandle` is told apart from other inputs by it and `read`. */
  readonly fd: number;
  /** Reads up to `length` bytes at file offset `position` into `buffer` from `offset`. */
  read(buffer: Uint8Array, offset: number, length: number, position: number): Promise<{ bytesRead: number }>;
  /** The file's size, for `onProgress`, asked only when that is given without `size`. */
  stat(): Promise<{ size: number }>;
}

/**
 * What {@link verify} and {@link load} read: bytes, a Blob (a File), a stream, an async
 * iterable of bytes, or under Node a {@link FileHandle}.
 */
export type Input = Uint8Array | ArrayBuffer | ArrayBufferView | Blob | ReadableStream<Uint8Array> | AsyncIterable<Uint8Array> | FileHandle;

/** Options of reading an input. */
export interface ReadOptions {
  /** Called as the input is read, with the bytes read so far and its size where known. */
  onProgress?: (bytesRead: number, size?: number) => void;
  /** The input's size in bytes, for onProgress; a Blob's or a FileHandle's file's own size unless given. */
  size?: number;
}

/** Which instance a file is checked against: the one its name stands for, with any field given here in its place. */
export interface VerifyOptions extends ReadOptions {
  /** The file's name, e.g. `"I_3000_1.txt.gz"`; a File's own name unless given. */
  name?: string;
  type?: string;
  n?: number;
  instance?: number;
  seed?: number;
  /** The line ends the file must have; unless given, those of its first line. */
  eol?: Eol;
}

/**
 * Checks a file against the instance it should hold, plain or compressed (gzip; zstd where
 * {@link codecs} says this build has it), reading it as it comes and regenerating the
 * instance alongside: neither is held whole. Rejects with a `TypeError` when no instance is
 * named (a name that is not an instance name, and not all of type, n and instance given),
 * and with the input's own error when reading it fails.
 *
 * Under Node, verify a file through its handle:
 * ```js
 * const file = await fs.promises.open('I_5000_1.txt');
 * try {
 *   const v = await verify(file, { name: 'I_5000_1.txt' });
 * } finally {
 *   await file.close();
 * }
 * ```
 */
export function verify(input: Input, options?: VerifyOptions): Promise<Verdict>;

/**
 * Reads an instance file, plain or compressed, as it comes. Rejects with an `Error` whose
 * message is the library's, `"NAME: line L: reason"`, for content that is not an instance,
 * and with the input's own error when reading it fails.
 * @param options.name names the input in errors; when it is an instance name, its n must
 *   agree with the header.
 */
export function load(input: Input, options?: ReadOptions & { name?: string }): Promise<Instance>;

/** The figures of one set of values; sums, least and greatest values exact to the hundredth. */
export interface ValueStats {
  count: number;
  sum: number;
  min: number;
  max: number;
  mean: number;
  /** The population standard deviation. */
  std: number;
  negative: number;
  zero: number;
  positive: number;
}

/** The figures of an instance, as `instgen stats` gives them. */
export interface Stats {
  N: number;
  weights: ValueStats;
  pairs: ValueStats;
}

/** The figures of an instance, drawn without holding it. */
export function stats(type: string, n: number, instance: number, options?: InstanceOptions): Stats;

/** A file of the canonical set, with CR LF line ends. */
export interface CanonicalFile {
  name: string;
  bytes: number;
  /** 64 lower-case hex digits. */
  sha256: string;
}

/** Every file of the canonical set, by type, then n, then instance. */
export function canonical(): CanonicalFile[];

/** A codec: `"none"` for plain text, else a compressed format by its files' suffix. */
export interface Codec {
  /** `"none"`, `"zst"`, `"gz"`. */
  name: string;
  /** What its files' names end with: `""`, `".zst"`, `".gz"`. */
  suffix: string;
  /** Whether this build reads it. */
  available: boolean;
}

/** The codecs the library knows, whether this build has them or not. */
export function codecs(): Codec[];

/** The instance types' tags, `["I", "II", ...]`. */
export function types(): string[];

/** The range of n and of instance numbers that the generator accepts. */
export function range(): { minN: number; maxN: number; maxInstance: number };

/**
 * The file name of an instance, e.g. `"I_3000_1.txt"`, with its seed where it is not the
 * canonical stream's (`"I_3000_1_s42.txt"`) and the codec's suffix.
 */
export function fileName(type: string, n: number, instance: number,
                         options?: InstanceOptions & { compression?: string }): string;

/** The instance a file's name (its last path component) stands for; null when it is not an instance name. */
export function parseName(path: string): { type: string; n: number; instance: number; seed: number; compression: string } | null;

/** The bytes of the module's memory now (it grows as needed and is not given back). */
export function memoryBytes(): number;
