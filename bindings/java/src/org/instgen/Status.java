package org.instgen;

/** What a call into the library came to: instgen_status, by the same numbers. */
public enum Status {
  OK(0),
  /** An argument that is not allowed: null, a name that is not one, a number out of range. */
  INVALID(1),
  /** A file could not be opened, read or written; {@link InstgenException#errno()} says why. */
  IO(2),
  /** Content that is not an instance file; the line and the reason say where and why. */
  FORMAT(3),
  /** A codec this build of the library lacks. */
  UNSUPPORTED(4),
  NO_MEMORY(5),
  /** Anything else; the message says what. */
  INTERNAL(6);

  private final int code;

  Status(int code) {
    this.code = code;
  }

  /** The C interface's number for this status. */
  public int code() {
    return code;
  }

  /** The library's name of this status, e.g. "INSTGEN_E_IO". */
  public String cName() {
    return CApi.string(CApi.instgen_status_name(code));
  }

  /** The status of a C number; a number the library returns and this enum lacks is INTERNAL. */
  static Status of(int code) {
    for (Status s : values()) {
      if (s.code == code) return s;
    }
    return INTERNAL;
  }
}
