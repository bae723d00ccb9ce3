package org.instgen;

import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import java.lang.ref.Cleaner;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.DoubleBuffer;
import java.nio.file.Path;
import java.util.Optional;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.stream.IntStream;

/**
 * An instance in memory: its N weights and N(N-1)/2 pair values (the upper triangle row by row,
 * as the file's lines hold them), owned by the library. Items are indexed from 0.
 *
 * <p>close() frees the values; any later call throws IllegalStateException. The views
 * {@link #weightsBuffer()} and {@link #pairsBuffer()} read the library's memory directly; while
 * one of them (or a buffer made from it) is reachable, close() leaves the memory to be freed
 * when the last of them is collected, so that a view never reads freed memory. An instance never
 * closed is freed when it is collected.
 *
 * <p>Every method may be called from several threads at once; close() waits for the calls under
 * way.
 */
public final class Instance implements AutoCloseable {
  /** The level that takes the codec's own default (INSTGEN_DEFAULT_LEVEL). */
  public static final int DEFAULT_LEVEL = CApi.DEFAULT_LEVEL;

  private static final Cleaner CLEANER = Cleaner.create();

  /**
   * The handle, shared by the instance and its views: freed once the instance is closed (or
   * collected) and no view is left.
   */
  private static final class Handle implements Runnable {
    private Pointer ptr;
    private boolean closed;
    private int views;

    Handle(Pointer ptr) {
      this.ptr = ptr;
    }

    synchronized void addView() {
      ++views;
    }

    synchronized void dropView() {
      --views;
      freeIfDone();
    }

    /** The instance is closed or collected. */
    @Override
    public synchronized void run() {
      closed = true;
      freeIfDone();
    }

    private void freeIfDone() {
      if (closed && views == 0 && ptr != null) {
        CApi.instgen_free(ptr);
        ptr = null;
      }
    }
  }

  private final Handle handle;
  private final Cleaner.Cleanable cleanable;
  private final ReentrantReadWriteLock lock = new ReentrantReadWriteLock();
  private boolean closed;
  private final String type;

  private Instance(PointerByReference out, String type) {
    this.type = type;
    handle = new Handle(out.getValue());
    cleanable = CLEANER.register(this, handle);
  }

  /** The canonical instance `instance` (from 1) of type `type` ("I", "II", ...) with N items. */
  public static Instance generate(String type, int n, int instance) {
    return generate(type, n, instance, n, Values.FILE, 0);
  }

  /**
   * Instance `instance` of type `type` with N items from the stream seeded with `seed` (the
   * canonical files: seed = N, an unsigned 32-bit number), drawn on `threads` threads (0: one
   * per core).
   */
  public static Instance generate(String type, int n, int instance, long seed, Values values, int threads) {
    PointerByReference out = new PointerByReference();
    CApi.check(CApi.instgen_generate(
        CApi.c(type), n, instance, CApi.seed(seed), values.ordinal(), threads, out));
    return new Instance(out, type);
  }

  /** Reads an instance file (plain, zstd or gzip; CR LF or LF). */
  public static Instance load(Path path) {
    return load(path, 0);
  }

  public static Instance load(Path path, int threads) {
    PointerByReference out = new PointerByReference();
    CApi.check(CApi.instgen_load(CApi.c(path.toString()), threads, out));
    return new Instance(out, typeOf(path.toString()));
  }

  /** Reads a file's bytes (plain, zstd or gzip). */
  public static Instance load(byte[] bytes) {
    return load(bytes, null, 0);
  }

  /**
   * Reads a file's bytes. `name` (may be null) names the input in errors and, when it is an
   * instance name, gives the N the header must agree with.
   */
  public static Instance load(byte[] bytes, String name, int threads) {
    PointerByReference out = new PointerByReference();
    CApi.check(CApi.instgen_load_buffer(
        bytes, new CApi.SizeT(bytes.length), CApi.c(name), threads, out));
    return new Instance(out, name == null ? null : typeOf(name));
  }

  /** The type an instance name gives, or null. */
  private static String typeOf(String path) {
    try {
      return Instgen.parseName(path).type();
    } catch (InstgenException e) {
      return null;
    }
  }

  /**
   * The type's tag: the one generated, or the one the name of the loaded file (or the name
   * given with its bytes) gives when it is an instance name.
   */
  public Optional<String> type() {
    return Optional.ofNullable(type);
  }

  /** Frees the values (see the class's note on views); closing twice does nothing. */
  @Override
  public void close() {
    lock.writeLock().lock();
    try {
      closed = true;
    } finally {
      lock.writeLock().unlock();
    }
    cleanable.clean();
  }

  /** The handle for one call; the caller holds the read lock. */
  private Pointer ptr() {
    if (closed) throw new IllegalStateException("the instance is closed");
    return handle.ptr;
  }

  private void enter() {
    lock.readLock().lock();
  }

  private void leave() {
    lock.readLock().unlock();
  }

  /** N, the number of items. */
  public int n() {
    enter();
    try {
      IntByReference n = new IntByReference();
      CApi.check(CApi.instgen_size(ptr(), n));
      return n.getValue();
    } finally {
      leave();
    }
  }

  /** The N weights, copied. */
  public double[] weights() {
    return copy(true);
  }

  /** The N(N-1)/2 pair values of the upper triangle row by row ((0,1) .. (0,N-1), (1,2) ..), copied. */
  public double[] pairs() {
    return copy(false);
  }

  /** The weights where the library holds them, read-only and direct (no copy). */
  public DoubleBuffer weightsBuffer() {
    return view(true);
  }

  /** The pair values where the library holds them, read-only and direct (no copy). */
  public DoubleBuffer pairsBuffer() {
    return view(false);
  }

  /** The fewest values one thread of a copy takes. */
  private static final int COPY_PART = 1 << 19;

  private double[] copy(boolean weights) {
    enter();
    try {
      PointerByReference values = new PointerByReference();
      int count = count(weights, values);
      double[] out = new double[count];
      if (count == 0) return out;
      DoubleBuffer from = values.getValue().getByteBuffer(0, (long) count * Double.BYTES)
          .order(ByteOrder.nativeOrder()).asDoubleBuffer();
      // The pairs of a large instance are copied in parts on several threads, which the caller
      // waits for while it holds the values; a small copy is over before a thread would start.
      int parts = Math.min(Runtime.getRuntime().availableProcessors(), (count + COPY_PART - 1) / COPY_PART);
      IntStream.range(0, parts).parallel().forEach(p -> {
        int begin = (int) ((long) count * p / parts);
        int end = (int) ((long) count * (p + 1) / parts);
        from.get(begin, out, begin, end - begin);
      });
      return out;
    } finally {
      leave();
    }
  }

  private DoubleBuffer view(boolean weights) {
    enter();
    try {
      PointerByReference values = new PointerByReference();
      int count = count(weights, values);
      if (count == 0) return DoubleBuffer.allocate(0).asReadOnlyBuffer();
      ByteBuffer bytes = values.getValue().getByteBuffer(0, (long) count * Double.BYTES);
      // Every buffer made from this one refers back to it, so its collection is that of the
      // last of them.
      handle.addView();
      CLEANER.register(bytes, handle::dropView);
      return bytes.order(ByteOrder.nativeOrder()).asDoubleBuffer().asReadOnlyBuffer();
    } finally {
      leave();
    }
  }

  private int count(boolean weights, PointerByReference values) {
    CApi.SizeTByReference count = new CApi.SizeTByReference();
    CApi.check(weights
        ? CApi.instgen_weights(ptr(), values, count)
        : CApi.instgen_pairs(ptr(), values, count));
    return arrayLength(count.value());
  }

  private static int arrayLength(long count) {
    if (count > Integer.MAX_VALUE - 8) {
      throw new IllegalStateException(count + " values do not fit in a Java array");
    }
    return (int) count;
  }

  /** The value of the pair of items i and j, i != j, either order. */
  public double pair(int i, int j) {
    enter();
    try {
      double[] value = new double[1];
      CApi.check(CApi.instgen_pair(ptr(), i, j, value));
      return value[0];
    } finally {
      leave();
    }
  }

  /** The full symmetric N x N matrix row by row, zeros on the diagonal. */
  public double[] matrix() {
    return matrix(0);
  }

  public double[] matrix(int threads) {
    enter();
    try {
      IntByReference n = new IntByReference();
      CApi.check(CApi.instgen_size(ptr(), n));
      long size = (long) n.getValue() * n.getValue();
      double[] out = new double[arrayLength(size)];
      CApi.check(CApi.instgen_matrix(ptr(), out, new CApi.SizeT(size), threads));
      return out;
    } finally {
      leave();
    }
  }

  /** The figures of the values, as `instgen stats` gives them. */
  public Stats stats() {
    enter();
    try {
      CApi.StatsOut out = new CApi.StatsOut();
      CApi.check(CApi.instgen_stats_of(ptr(), out));
      return out.get();
    } finally {
      leave();
    }
  }

  /** Writes the instance as its type's canonical file is written: CR LF, no codec. */
  public void write(Path path) {
    write(path, LineEnd.CRLF, "none");
  }

  /** Writes the instance as a file of its type, with line end `eol` and codec `codec`. */
  public void write(Path path, LineEnd eol, String codec) {
    write(path, type().orElseThrow(() -> new IllegalStateException(
        "the instance's type is not known (its file's name is not an instance name): give it")),
        eol, codec, DEFAULT_LEVEL);
  }

  /**
   * Writes the instance as the generator writes a file of type `type` (its gaps), with line end
   * `eol` and codec `codec` ("none", "zst", "gz") at `level` ({@link #DEFAULT_LEVEL}: the codec's own). The file
   * is replaced as a whole: readers of the old one are never cut short, and a file that cannot
   * be written whole is not left behind.
   */
  public void write(Path path, String type, LineEnd eol, String codec, int level) {
    enter();
    try {
      CApi.check(CApi.instgen_write(
          ptr(), CApi.c(type), CApi.c(path.toString()), CApi.c(eol.cName), CApi.c(codec), level));
    } finally {
      leave();
    }
  }
}
