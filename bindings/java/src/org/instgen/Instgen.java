package org.instgen;

import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.LongByReference;
import com.sun.jna.ptr.PointerByReference;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** What the library knows apart from an instance: versions, names, the canonical list, verify. */
public final class Instgen {
  private Instgen() {}

  /** "MAJOR.MINOR.PATCH" of the library linked. */
  public static String version() {
    return CApi.string(CApi.instgen_version());
  }

  public static Limits limits() {
    IntByReference minN = new IntByReference();
    IntByReference maxN = new IntByReference();
    IntByReference maxInstance = new IntByReference();
    CApi.check(CApi.instgen_limits(minN, maxN, maxInstance));
    return new Limits(minN.getValue(), maxN.getValue(), maxInstance.getValue());
  }

  /** The instance types' tags ("I", "II", ...), in the library's order. */
  public static List<String> types() {
    long count = CApi.instgen_type_count().longValue();
    List<String> tags = new ArrayList<>();
    for (long i = 0; i < count; ++i) tags.add(CApi.string(CApi.instgen_type_tag(new CApi.SizeT(i))));
    return List.copyOf(tags);
  }

  /** The canonical files, by type, then N, then instance. */
  public static List<CanonicalFile> canonical() {
    long count = CApi.instgen_canonical_count().longValue();
    List<CanonicalFile> files = new ArrayList<>();
    for (long i = 0; i < count; ++i) {
      PointerByReference name = new PointerByReference();
      LongByReference bytes = new LongByReference();
      PointerByReference sha256 = new PointerByReference();
      CApi.check(CApi.instgen_canonical_file(new CApi.SizeT(i), name, bytes, sha256));
      files.add(new CanonicalFile(
          CApi.string(name.getValue()), bytes.getValue(), CApi.string(sha256.getValue())));
    }
    return List.copyOf(files);
  }

  /**
   * The file name of an instance ("I_3000_1.txt"; "I_3000_1_s42.txt" for seed 42 != N), with the
   * suffix of `codec` ("none", "zst", "gz").
   */
  public static String fileName(String type, int n, int instance, long seed, String codec) {
    CApi.SizeTByReference needed = new CApi.SizeTByReference();
    byte[] buf = new byte[64];
    int status = CApi.instgen_file_name(
        CApi.c(type), n, instance, CApi.seed(seed), CApi.c(codec), buf, new CApi.SizeT(buf.length), needed);
    if (status != CApi.OK && needed.value() >= buf.length) {
      buf = new byte[(int) needed.value() + 1];
      status = CApi.instgen_file_name(
          CApi.c(type), n, instance, CApi.seed(seed), CApi.c(codec), buf, new CApi.SizeT(buf.length), needed);
    }
    CApi.check(status);
    return new String(buf, 0, (int) needed.value(), StandardCharsets.UTF_8);
  }

  /** Reads the last component of `path` as an instance name. */
  public static InstanceName parseName(String path) {
    PointerByReference type = new PointerByReference();
    IntByReference n = new IntByReference();
    IntByReference instance = new IntByReference();
    IntByReference seed = new IntByReference();
    PointerByReference codec = new PointerByReference();
    CApi.check(CApi.instgen_parse_name(CApi.c(path), type, n, instance, seed, codec));
    return new InstanceName(CApi.string(type.getValue()), n.getValue(), instance.getValue(),
        Integer.toUnsignedLong(seed.getValue()), CApi.string(codec.getValue()));
  }

  /** Checks a file against the instance its name gives, as `instgen verify FILE` does. */
  public static Verdict verify(Path path) {
    return verify(path, null, 0, 0, -1, null, 0);
  }

  /**
   * Checks a file against an instance as `instgen verify` does: `type` null, `n` 0, `instance` 0
   * and `seed` -1 take them from the file's name, `eol` null takes the file's own line end. A
   * verdict is reached for any file, also one that differs or cannot be read; an exception is
   * thrown only when no instance is known to check against, or for invalid arguments.
   */
  public static Verdict verify(Path path, String type, int n, int instance, long seed, LineEnd eol, int threads) {
    PointerByReference out = new PointerByReference();
    CApi.check(CApi.instgen_verify(CApi.c(path.toString()), CApi.c(type), n, instance, seed,
        CApi.c(eol == null ? null : eol.cName), threads, out));
    try {
      IntByReference kind = new IntByReference();
      LongByReference line = new LongByReference();
      IntByReference copies = new IntByReference();
      IntByReference systemError = new IntByReference();
      PointerByReference message = new PointerByReference();
      CApi.check(CApi.instgen_verdict_get(out.getValue(), kind, line, copies, systemError, message));
      return new Verdict(Verdict.Kind.values()[kind.getValue()], line.getValue(), copies.getValue(),
          systemError.getValue(), CApi.string(message.getValue()));
    } finally {
      CApi.instgen_verdict_free(out.getValue());
    }
  }

  /** The figures of a generated instance, without holding it. */
  public static Stats stats(String type, int n, int instance, long seed) {
    CApi.StatsOut out = new CApi.StatsOut();
    CApi.check(CApi.instgen_stats_generated(CApi.c(type), n, instance, CApi.seed(seed), out));
    return out.get();
  }
}
