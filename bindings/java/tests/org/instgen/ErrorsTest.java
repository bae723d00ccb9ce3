package org.instgen;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** Every failure is an exception with the library's status and message, never a crash. */
class ErrorsTest {
  @TempDir static Path dir;

  /**
   * A failing call, what it fails with (`path` "": not checked, but for IO), and what the
   * reason says.
   */
  record Case(String what, Executable call, Status status, String path, boolean hasLine, int errno, String reason) {
    @Override
    public String toString() {
      return what;
    }
  }

  static List<Case> cases() throws Exception {
    Limits limits = Instgen.limits();
    Path missing = dir.resolve("I_3000_1.txt");
    Path prose = dir.resolve("prose.txt");
    Files.writeString(prose, "not an instance\r\n");
    Path misnamed = dir.resolve("I_5000_1.txt");
    try (Instance small = Instance.generate("I", limits.minN(), 1)) {
      small.write(misnamed);
    }
    byte[] bytes = "3000\r\n1 2\r\n".getBytes(StandardCharsets.US_ASCII);
    return List.of(
        new Case("unknown type", () -> Instance.generate("V", 3000, 1), Status.INVALID, "", false, 0, "V"),
        new Case("N below the range", () -> Instance.generate("I", limits.minN() - 1, 1), Status.INVALID, "", false,
            0, Integer.toString(limits.minN() - 1)),
        new Case("N above the range", () -> Instance.generate("I", limits.maxN() + 1, 1), Status.INVALID, "", false,
            0, Integer.toString(limits.maxN() + 1)),
        new Case("instance 0", () -> Instance.generate("I", 3000, 0), Status.INVALID, "", false, 0, "0"),
        new Case("instance above the range", () -> Instance.generate("I", 3000, limits.maxInstance() + 1),
            Status.INVALID, "", false, 0, Integer.toString(limits.maxInstance() + 1)),
        new Case("missing file", () -> Instance.load(missing), Status.IO, missing.toString(), false, 2, ""),
        new Case("not an instance", () -> Instance.load(prose), Status.FORMAT, prose.toString(), true, 0, ""),
        new Case("N not the name's", () -> Instance.load(misnamed), Status.FORMAT, misnamed.toString(), true, 0,
            "5000"),
        new Case("bytes not an instance", () -> Instance.load(bytes, "given.txt", 0), Status.FORMAT, "given.txt",
            true, 0, ""),
        new Case("unknown codec", () -> writeSmall(dir.resolve("I_3000_1.txt.xz"), "xz"), Status.INVALID, "", false,
            0, "xz"),
        new Case("folder missing", () -> writeSmall(dir.resolve("none/I_3000_1.txt"), "none"), Status.IO,
            dir.resolve("none/I_3000_1.txt").toString(), false, 2, ""),
        new Case("pair of an item with itself", () -> onSmall(i -> i.pair(1, 1)), Status.INVALID, "", false, 0, ""),
        new Case("pair past the end", () -> onSmall(i -> i.pair(0, limits.minN())), Status.INVALID, "", false, 0, ""),
        new Case("verify without a name", () -> Instgen.verify(prose), Status.INVALID, prose.toString(), false, 0,
            "not an instance name"),
        new Case("not a name", () -> Instgen.parseName("prose.txt"), Status.INVALID, "prose.txt", false, 0,
            "not an instance name"),
        new Case("name of an unknown type", () -> Instgen.fileName("V", 3000, 1, 3000, "none"), Status.INVALID, "",
            false, 0, "V"));
  }

  private static void writeSmall(Path path, String codec) {
    onSmall(i -> i.write(path, LineEnd.CRLF, codec));
  }

  private static void onSmall(Consumer<Instance> use) {
    try (Instance small = Instance.generate("I", Instgen.limits().minN(), 1)) {
      use.accept(small);
    }
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("cases")
  void failuresCarryTheLibrarysError(Case c) {
    InstgenException e = assertThrows(InstgenException.class, c.call);
    assertEquals(c.status, e.status(), e.getMessage());
    if (!c.path.isEmpty() || c.status == Status.IO) assertEquals(c.path, e.path(), e.getMessage());
    assertEquals(c.hasLine, e.line() > 0, e.getMessage());
    assertEquals(c.errno, e.errno(), e.getMessage());
    assertTrue(e.reason().contains(c.reason), e.getMessage());
    assertTrue(!e.reason().isEmpty(), c.what);
    // The message is made of its parts.
    String where = e.path().isEmpty() ? "" : e.path() + ": " + (e.line() > 0 ? "line " + e.line() + ": " : "");
    assertEquals(where + e.reason(), e.getMessage());
  }

  /** Every method of a closed instance throws, whatever it would have read. */
  @Test
  void useAfterCloseThrows() {
    Instance inst = Instance.generate("I", Instgen.limits().minN(), 1);
    inst.close();
    assertDoesNotThrow(inst::close);
    List<Consumer<Instance>> uses = List.of(Instance::n, Instance::weights, Instance::pairs,
        Instance::weightsBuffer, Instance::pairsBuffer, i -> i.pair(0, 1), Instance::matrix, Instance::stats,
        i -> i.write(dir.resolve("I_3000_2.txt")));
    for (Consumer<Instance> use : uses) assertThrows(IllegalStateException.class, () -> use.accept(inst));
    assertTrue(Files.notExists(dir.resolve("I_3000_2.txt")));
  }

  /** A close beside calls under way waits for them; each call after it throws, none crashes. */
  @Test
  void closeBesideCallsIsSafe() throws Exception {
    Instance inst = Instance.generate("I", 3000, 1);
    Throwable[] ends = new Throwable[4];
    CountDownLatch started = new CountDownLatch(ends.length);
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < ends.length; ++t) {
      int mine = t;
      threads.add(new Thread(() -> {
        started.countDown();
        try {
          for (double sum = 0; ; ) sum += inst.pair(1, 2) + inst.weightsBuffer().get(0) + inst.pairs()[7];
        } catch (Throwable e) {
          ends[mine] = e;
        }
      }));
    }
    threads.forEach(Thread::start);
    started.await();
    inst.close();
    for (Thread t : threads) t.join();
    for (Throwable e : ends) assertEquals(IllegalStateException.class, e.getClass(), e.toString());
  }

  /** A seed the C side's 32 bits cannot hold is refused before it could wrap to another. */
  @Test
  void seedsOutsideThirtyTwoBitsAreRefused() {
    for (long seed : new long[] {-1, 1L << 32}) {
      assertThrows(IllegalArgumentException.class, () -> Instance.generate("I", 3000, 1, seed, Values.FILE, 0));
      assertThrows(IllegalArgumentException.class, () -> Instgen.stats("I", 3000, 1, seed));
      assertThrows(IllegalArgumentException.class, () -> Instgen.fileName("I", 3000, 1, seed, "none"));
    }
  }

  /** The statuses are the library's, by number and name. */
  @Test
  void statusesAreTheLibrarys() {
    for (Status s : Status.values()) {
      assertEquals(s == Status.OK ? "INSTGEN_OK" : "INSTGEN_E_" + s.name(), s.cName());
    }
    assertEquals("unknown status", CApi.string(CApi.instgen_status_name(Status.values().length)));
  }
}
