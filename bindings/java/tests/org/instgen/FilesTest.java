package org.instgen;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.Optional;
import java.util.function.UnaryOperator;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** Files written and verified through the binding, against the canonical list and the command. */
class FilesTest {
  @TempDir static Path dir;
  static Path written;
  static byte[] bytes;

  /** I_3000_1.txt as the binding writes it, shared by the tests below. */
  @BeforeAll
  static void write() throws Exception {
    written = dir.resolve("I_3000_1.txt");
    try (Instance inst = Instance.generate("I", 3000, 1)) {
      inst.write(written);
    }
    bytes = Files.readAllBytes(written);
  }

  private static CanonicalFile canonical(String name) {
    return Instgen.canonical().stream().filter(f -> f.name().equals(name)).findFirst().orElseThrow();
  }

  @Test
  void writtenFileIsTheCanonicalOne() throws Exception {
    CanonicalFile expected = canonical("I_3000_1.txt");
    assertEquals(expected.bytes(), bytes.length);
    assertEquals(expected.sha256(), Oracles.sha256(written));
    assertEquals(new Verdict(Verdict.Kind.OK, 0, 1, 0, "OK"), Instgen.verify(written));
  }

  /** Every line end and codec: the file reads back to the same values and verifies. */
  @ParameterizedTest
  @CsvSource({"CRLF, none, I_3000_1.txt", "LF, none, I_3000_1.txt", "CRLF, zst, I_3000_1.txt.zst",
      "LF, gz, I_3000_1.txt.gz"})
  void everyLineEndAndCodecReadsBack(LineEnd eol, String codec, String name, @TempDir Path out) throws Exception {
    assertEquals(name, Instgen.fileName("I", 3000, 1, 3000, codec));
    Path file = out.resolve(name);
    try (Instance inst = Instance.load(written)) {
      inst.write(file, eol, codec);
    }
    try (Instance back = Instance.load(file); Instance canonical = Instance.load(written)) {
      assertEquals(Oracles.digest(canonical.pairs()), Oracles.digest(back.pairs()));
      assertEquals(Oracles.digest(canonical.weights()), Oracles.digest(back.weights()));
    }
    assertEquals("OK", Instgen.verify(file).message());
    assertEquals(file + ": OK", Oracles.instgen("verify", file.toString()).text().strip());
  }

  /** The type is the generated one or the name's; without either, write needs it. */
  @Test
  void typeComesFromGenerateOrTheName(@TempDir Path out) throws Exception {
    Path renamed = out.resolve("instance.txt");
    Files.copy(written, renamed);
    Path again = out.resolve("I_3000_1.txt");
    try (Instance generated = Instance.generate("IV", 3000, 1);
        Instance named = Instance.load(written);
        Instance bytesNamed = Instance.load(bytes, "I_3000_1.txt", 0);
        Instance unnamed = Instance.load(renamed);
        Instance anonymous = Instance.load(bytes)) {
      assertEquals(Optional.of("IV"), generated.type());
      assertEquals(Optional.of("I"), named.type());
      assertEquals(Optional.of("I"), bytesNamed.type());
      assertEquals(Optional.empty(), unnamed.type());
      assertEquals(Optional.empty(), anonymous.type());
      assertThrows(IllegalStateException.class, () -> anonymous.write(again));
      assertTrue(Files.notExists(again));
      unnamed.write(again, "I", LineEnd.CRLF, "none", Instance.DEFAULT_LEVEL);
    }
    assertEquals(Oracles.sha256(written), Oracles.sha256(again));
  }

  /** One byte changed at a digit, from offset `at` on. */
  private static UnaryOperator<byte[]> digitChanged(double at) {
    return b -> {
      int i = (int) (b.length * at);
      while (!Character.isDigit(b[i])) ++i;
      b[i] = (byte) (b[i] == '7' ? '3' : '7');
      return b;
    };
  }

  static List<Object[]> damages() {
    UnaryOperator<byte[]> cut = b -> Arrays.copyOf(b, b.length - 50);
    UnaryOperator<byte[]> appended = b -> {
      byte[] longer = Arrays.copyOf(b, b.length + 1);
      longer[b.length] = 'x';
      return longer;
    };
    UnaryOperator<byte[]> twice = b -> {
      byte[] two = Arrays.copyOf(b, 2 * b.length);
      System.arraycopy(b, 0, two, b.length, b.length);
      return two;
    };
    UnaryOperator<byte[]> crDropped = b -> {
      int i = b.length / 3;
      while (b[i] != '\r') ++i;
      b[i] = ' ';
      return b;
    };
    return List.of(
        new Object[] {"header digit", digitChanged(0), Verdict.Kind.DIFFERS},
        new Object[] {"weight digit", digitChanged(0.0002), Verdict.Kind.DIFFERS},
        new Object[] {"pair digit", digitChanged(0.5), Verdict.Kind.DIFFERS},
        new Object[] {"last pair digit", digitChanged(0.99999), Verdict.Kind.DIFFERS},
        new Object[] {"carriage return", crDropped, Verdict.Kind.DIFFERS},
        new Object[] {"end cut", cut, Verdict.Kind.TRUNCATED},
        new Object[] {"byte appended", appended, Verdict.Kind.DIFFERS},
        new Object[] {"two copies", twice, Verdict.Kind.REPEATED});
  }

  /** A damaged copy: the verdict says what `instgen verify` says, at the line of the damage. */
  @ParameterizedTest(name = "{0}")
  @MethodSource("damages")
  void damageIsReportedAsTheCommandReportsIt(String what, UnaryOperator<byte[]> damage, Verdict.Kind kind,
      @TempDir Path out) throws Exception {
    byte[] damaged = damage.apply(bytes.clone());
    Path file = out.resolve("I_3000_1.txt");
    Files.write(file, damaged);
    Verdict v = Instgen.verify(file);
    assertEquals(kind, v.kind(), v.message());
    assertEquals(file + ": " + v.message(), Oracles.instgen("verify", file.toString()).text().strip());
    if (kind == Verdict.Kind.REPEATED) {
      assertEquals(2, v.copies(), v.message());
      return;
    }
    // The first line at fault is the line of the first byte that differs (or of the last line).
    int first = 0;
    while (first < Math.min(bytes.length, damaged.length) && bytes[first] == damaged[first]) ++first;
    long line = 1;
    for (int i = 0; i < Math.min(first, damaged.length - 1); ++i) if (damaged[i] == '\n') ++line;
    assertEquals(line, v.line(), v.message());
    assertTrue(v.message().contains("line " + line), v.message());
  }

  /** What is given to verify is checked against, in place of what the name gives. */
  @Test
  void verifyTakesWhatItIsGiven(@TempDir Path out) throws Exception {
    Path renamed = out.resolve("instance.txt");
    Files.copy(written, renamed);
    assertEquals("OK", Instgen.verify(renamed, "I", 3000, 1, 3000, null, 0).message());
    assertEquals("OK", Instgen.verify(written, null, 0, 0, -1, LineEnd.CRLF, 1).message());
    for (Verdict v : List.of(Instgen.verify(renamed, "II", 3000, 1, 3000, null, 0),
        Instgen.verify(renamed, "I", 3000, 2, 3000, null, 0), Instgen.verify(renamed, "I", 3000, 1, 42, null, 0),
        Instgen.verify(written, null, 0, 0, -1, LineEnd.LF, 0))) {
      assertEquals(Verdict.Kind.DIFFERS, v.kind(), v.message());
    }
    Path missing = out.resolve("I_3000_1.txt");
    Verdict gone = Instgen.verify(missing);
    assertEquals(Verdict.Kind.UNREADABLE, gone.kind(), gone.message());
    assertEquals(2, gone.systemError(), gone.message());
  }

  /** Every canonical name reads back to what makes it, and is made from what it reads as. */
  @Test
  void canonicalNamesRoundTrip() {
    List<CanonicalFile> files = Instgen.canonical();
    assertEquals(Instgen.types(), files.stream().map(f -> Instgen.parseName(f.name()).type()).distinct().toList());
    for (CanonicalFile f : files) {
      InstanceName name = Instgen.parseName("some/folder/" + f.name());
      assertEquals(name.n(), name.seed(), f.name());
      assertEquals("none", name.codec(), f.name());
      assertEquals(f.name(), Instgen.fileName(name.type(), name.n(), name.instance(), name.seed(), name.codec()));
      assertTrue(f.sha256().matches("[0-9a-f]{64}"), f.sha256());
    }
  }

  static List<Object[]> names() {
    Limits limits = Instgen.limits();
    return List.of(new Object[] {"I", 3000, 1, 3000L, "none", "I_3000_1.txt"},
        new Object[] {"I", 3000, 1, 42L, "none", "I_3000_1_s42.txt"},
        new Object[] {"IV", limits.maxN(), limits.maxInstance(), 0xffffffffL, "gz", null},
        new Object[] {"III", limits.minN(), 7, 0L, "zst", null});
  }

  @ParameterizedTest
  @MethodSource("names")
  void fileNamesRoundTrip(String type, int n, int instance, long seed, String codec, String expected) {
    String name = Instgen.fileName(type, n, instance, seed, codec);
    if (expected != null) assertEquals(expected, name);
    assertEquals(new InstanceName(type, n, instance, seed, codec), Instgen.parseName(name));
  }
}
