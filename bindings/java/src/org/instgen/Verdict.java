package org.instgen;

/**
 * What `instgen verify` says of a file: the kind, the first line at fault (0 for OK), the whole
 * copies before the fault, the system's error number (unreadable files; else 0), and the message
 * that follows "FILE: " in its report.
 */
public record Verdict(Kind kind, long line, int copies, int systemError, String message) {
  /** instgen_verdict_kind, in its order. */
  public enum Kind {
    OK,
    DIFFERS,
    TRUNCATED,
    REPEATED,
    UNREADABLE
  }

  public boolean ok() {
    return kind == Kind.OK;
  }
}
