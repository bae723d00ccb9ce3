package org.instgen;

/** Which doubles a generated instance holds. */
public enum Values {
  /** The values as the file holds them (each two-decimal field read back): equal to the loaded file. */
  FILE,
  /** The unrounded values. */
  EXACT
}
