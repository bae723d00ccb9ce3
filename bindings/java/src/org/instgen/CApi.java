package org.instgen;

import com.sun.jna.IntegerType;
import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Pointer;
import com.sun.jna.Structure;
import com.sun.jna.ptr.ByReference;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.LongByReference;
import com.sun.jna.ptr.PointerByReference;
import java.nio.charset.StandardCharsets;

/**
 * The C interface of libinstgen (instgen/instgen.h), one Java method per C function, bound by
 * JNA's direct mapping. Strings cross as NUL-terminated UTF-8 bytes and come back as pointers
 * read as UTF-8, so that the platform's default charset never decides a path or a message.
 */
final class CApi {
  private CApi() {}

  /** The library: the file named by the property instgen.library, else libinstgen on JNA's path. */
  static final NativeLibrary LIBRARY =
      NativeLibrary.getInstance(System.getProperty("instgen.library", "instgen"));

  static {
    Native.register(CApi.class, LIBRARY);
  }

  /** size_t, as arguments and results. */
  public static final class SizeT extends IntegerType {
    private static final long serialVersionUID = 1L;

    public SizeT() {
      this(0);
    }

    public SizeT(long value) {
      super(Native.SIZE_T_SIZE, value, true);
    }
  }

  /** A size_t the C side writes. */
  public static final class SizeTByReference extends ByReference {
    public SizeTByReference() {
      super(Native.SIZE_T_SIZE);
      // Zero, as the C side leaves it when it fails before setting it.
      getPointer().clear(Native.SIZE_T_SIZE);
    }

    long value() {
      return Native.SIZE_T_SIZE == 8 ? getPointer().getLong(0) : getPointer().getInt(0) & 0xffffffffL;
    }
  }

  static final int OK = 0;

  // Status and errors.
  static native Pointer instgen_status_name(int status);

  static native int instgen_last_error();

  static native Pointer instgen_last_error_message();

  static native Pointer instgen_last_error_path();

  static native long instgen_last_error_line();

  static native Pointer instgen_last_error_reason();

  static native int instgen_last_error_errno();

  // Version and limits.
  static native Pointer instgen_version();

  static native int instgen_limits(IntByReference minN, IntByReference maxN, IntByReference maxInstance);

  static native SizeT instgen_type_count();

  static native Pointer instgen_type_tag(SizeT index);

  // Instances in memory.
  static native int instgen_generate(
      byte[] type, int n, int instance, int seed, int values, int threads, PointerByReference out);

  static native int instgen_load(byte[] path, int threads, PointerByReference out);

  static native int instgen_load_buffer(
      byte[] bytes, SizeT size, byte[] name, int threads, PointerByReference out);

  static native void instgen_free(Pointer inst);

  static native int instgen_size(Pointer inst, IntByReference n);

  static native int instgen_weights(Pointer inst, PointerByReference weights, SizeTByReference count);

  static native int instgen_pairs(Pointer inst, PointerByReference pairs, SizeTByReference count);

  static native int instgen_pair(Pointer inst, int i, int j, double[] value);

  static native int instgen_matrix(Pointer inst, double[] out, SizeT capacity, int threads);

  // Files.
  static final int DEFAULT_LEVEL = -1000;

  static native int instgen_write(
      Pointer inst, byte[] type, byte[] path, byte[] eol, byte[] codec, int level);

  static native int instgen_verify(
      byte[] path, byte[] type, int n, int instance, long seed, byte[] eol, int threads,
      PointerByReference out);

  static native void instgen_verdict_free(Pointer verdict);

  static native int instgen_verdict_get(
      Pointer verdict, IntByReference kind, LongByReference line, IntByReference copies,
      IntByReference systemError, PointerByReference message);

  // Figures.
  /** instgen_value_stats. */
  @Structure.FieldOrder({"count", "sum", "min", "max", "mean", "std", "negative", "zero", "positive"})
  public static class ValueStats extends Structure {
    public long count, sum, min, max;
    public double mean, std;
    public long negative, zero, positive;

    Stats.Values get() {
      return new Stats.Values(count, sum, min, max, mean, std, negative, zero, positive);
    }
  }

  /** instgen_stats. */
  @Structure.FieldOrder({"n", "weights", "pairs"})
  public static class StatsOut extends Structure {
    public int n;
    public ValueStats weights;
    public ValueStats pairs;

    Stats get() {
      return new Stats(n, weights.get(), pairs.get());
    }
  }

  static native int instgen_stats_of(Pointer inst, StatsOut out);

  static native int instgen_stats_generated(byte[] type, int n, int instance, int seed, StatsOut out);

  // Names and the canonical list.
  static native SizeT instgen_canonical_count();

  static native int instgen_canonical_file(
      SizeT index, PointerByReference name, LongByReference bytes, PointerByReference sha256);

  static native int instgen_file_name(
      byte[] type, int n, int instance, int seed, byte[] codec, byte[] buf, SizeT size,
      SizeTByReference needed);

  static native int instgen_parse_name(
      byte[] path, PointerByReference type, IntByReference n, IntByReference instance,
      IntByReference seed, PointerByReference codec);

  /** A Java string as the C side takes it: UTF-8, NUL-terminated; null stays NULL. */
  static byte[] c(String s) {
    if (s == null) return null;
    byte[] utf8 = s.getBytes(StandardCharsets.UTF_8);
    byte[] out = new byte[utf8.length + 1];
    System.arraycopy(utf8, 0, out, 0, utf8.length);
    return out;
  }

  /** A C string the library returned, read as UTF-8; NULL is null. */
  static String string(Pointer p) {
    return p == null ? null : p.getString(0, StandardCharsets.UTF_8.name());
  }

  /** A seed as the C side takes it (uint32_t). */
  static int seed(long seed) {
    if (seed < 0 || seed > 0xffffffffL) {
      throw new IllegalArgumentException("seed " + seed + " is not an unsigned 32-bit number");
    }
    return (int) seed;
  }

  /** Throws the calling thread's last error when `status` is not INSTGEN_OK. */
  static void check(int status) {
    if (status != OK) throw InstgenException.last(status);
  }
}
