package org.instgen;

/** The line end of a written or verified file. */
public enum LineEnd {
  /** CR LF, as the canonical files have it. */
  CRLF("crlf"),
  LF("lf");

  final String cName;

  LineEnd(String cName) {
    this.cName = cName;
  }
}
