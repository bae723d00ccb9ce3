package org.instgen;

/**
 * A call into the library failed: the status, and the library's message with its parts (the
 * file concerned, the first line at fault, the reason, the system's error number).
 */
public final class InstgenException extends RuntimeException {
  private static final long serialVersionUID = 1L;

  private final Status status;
  private final String path;
  private final long line;
  private final String reason;
  private final int errno;

  InstgenException(Status status, String message, String path, long line, String reason, int errno) {
    super(message);
    this.status = status;
    this.path = path;
    this.line = line;
    this.reason = reason;
    this.errno = errno;
  }

  /** The calling thread's last error, read right after the call that returned `code` failed. */
  static InstgenException last(int code) {
    return new InstgenException(
        Status.of(code),
        CApi.string(CApi.instgen_last_error_message()),
        CApi.string(CApi.instgen_last_error_path()),
        CApi.instgen_last_error_line(),
        CApi.string(CApi.instgen_last_error_reason()),
        CApi.instgen_last_error_errno());
  }

  public Status status() {
    return status;
  }

  /** The file concerned; "" when none. */
  public String path() {
    return path;
  }

  /** The first line at fault, from 1; 0 when none. */
  public long line() {
    return line;
  }

  /** The reason, without path and line. */
  public String reason() {
    return reason;
  }

  /** The system's error number (errno); 0 when none. */
  public int errno() {
    return errno;
  }
}
