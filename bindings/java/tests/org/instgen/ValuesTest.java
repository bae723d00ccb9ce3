package org.instgen;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.DoubleBuffer;
import java.nio.ReadOnlyBufferException;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The values the binding gives, against the C++ library's digests and against each other. */
class ValuesTest {
  /** Every way to the values of an instance gives the C++ library's bytes. */
  private static void assertValues(Oracles.Digests expected, int n, Instance inst) {
    assertEquals(n, inst.n());
    assertEquals(expected.weights(), Oracles.digest(inst.weights()), "weights()");
    assertEquals(expected.pairs(), Oracles.digest(inst.pairs()), "pairs()");
    assertEquals(expected.weights(), Oracles.digest(inst.weightsBuffer()), "weightsBuffer()");
    assertEquals(expected.pairs(), Oracles.digest(inst.pairsBuffer()), "pairsBuffer()");
  }

  @ParameterizedTest
  @CsvSource({"I, 3000, 1", "IV, 5000, 10"})
  void generatedWrittenAndLoadedValuesAreTheLibrarys(String type, int n, int instance, @TempDir Path dir)
      throws Exception {
    Oracles.Digests expected = Oracles.valueDigest(type, n, instance);
    Path file = dir.resolve(Instgen.fileName(type, n, instance, n, "none"));
    try (Instance generated = Instance.generate(type, n, instance)) {
      assertValues(expected, n, generated);
      generated.write(file);
    }
    try (Instance loaded = Instance.load(file)) {
      assertValues(expected, n, loaded);
    }
    try (Instance fromBytes = Instance.load(Files.readAllBytes(file))) {
      assertValues(expected, n, fromBytes);
    }
  }

  /** The seed, the values and the threads reach the generator. */
  @Test
  void generateOptionsReachTheGenerator() throws Exception {
    Oracles.Digests canonical = Oracles.valueDigest("II", 3000, 2);
    try (Instance oneThread = Instance.generate("II", 3000, 2, 3000, Values.FILE, 1);
        Instance seeded = Instance.generate("II", 3000, 2, 42, Values.FILE, 0);
        Instance highSeed = Instance.generate("II", 3000, 2, 0xffffffffL, Values.FILE, 0);
        Instance exact = Instance.generate("II", 3000, 2, 3000, Values.EXACT, 0)) {
      assertValues(canonical, 3000, oneThread);
      assertNotEquals(canonical.pairs(), Oracles.digest(seeded.pairs()));
      assertNotEquals(Oracles.digest(seeded.pairs()), Oracles.digest(highSeed.pairs()));
      double[] file = oneThread.pairs();
      double[] unrounded = exact.pairs();
      int differ = 0;
      for (int k = 0; k < file.length; ++k) {
        assertTrue(Math.abs(file[k] - unrounded[k]) <= 0.005 + 1e-9, "pair " + k);
        if (file[k] != unrounded[k]) ++differ;
      }
      assertTrue(differ > file.length / 2, "exact values are rounded: " + differ + " differ");
    }
  }

  /** pair(i, j), matrix() and pairs() agree on every pair of every type at the smallest N. */
  @Test
  void pairMatrixAndTriangleAgreeEverywhere() {
    int n = Instgen.limits().minN();
    for (String type : Instgen.types()) {
      try (Instance inst = Instance.generate(type, n, 1)) {
        double[] triangle = inst.pairs();
        double[] matrix = inst.matrix();
        assertEquals((long) n * (n - 1) / 2, triangle.length, type);
        assertArrayEquals(matrix, inst.matrix(1), type);
        int k = 0;
        for (int i = 0; i < n; ++i) {
          assertEquals(0.0, matrix[i * n + i], type + " diagonal " + i);
          for (int j = i + 1; j < n; ++j, ++k) {
            String where = type + " (" + i + ", " + j + ")";
            assertEquals(triangle[k], inst.pair(i, j), where);
            assertEquals(triangle[k], inst.pair(j, i), where);
            assertEquals(triangle[k], matrix[i * n + j], where);
            assertEquals(triangle[k], matrix[j * n + i], where);
          }
        }
      }
    }
  }

  /** The figures, against the values they are of. */
  @ParameterizedTest
  @CsvSource({"I, 3000, 1", "III, 3000, 7"})
  void statsAreThoseOfTheValues(String type, int n, int instance) {
    try (Instance inst = Instance.generate(type, n, instance)) {
      Stats stats = inst.stats();
      assertEquals(n, stats.n());
      assertEquals(stats, Instgen.stats(type, n, instance, n));
      assertFigures(inst.weights(), stats.weights());
      assertFigures(inst.pairs(), stats.pairs());
    }
  }

  private static void assertFigures(double[] values, Stats.Values figures) {
    long sum = 0, min = Long.MAX_VALUE, max = Long.MIN_VALUE, negative = 0, zero = 0, positive = 0;
    for (double x : values) {
      long hundredths = Math.round(x * 100);
      sum += hundredths;
      min = Math.min(min, hundredths);
      max = Math.max(max, hundredths);
      if (hundredths < 0) ++negative;
      else if (hundredths == 0) ++zero;
      else ++positive;
    }
    assertEquals(values.length, figures.count());
    assertEquals(sum, figures.sum());
    assertEquals(min, figures.min());
    assertEquals(max, figures.max());
    assertEquals(negative, figures.negative());
    assertEquals(zero, figures.zero());
    assertEquals(positive, figures.positive());
    double mean = sum / 100.0 / values.length;
    assertEquals(mean, figures.mean(), 1e-9 * Math.max(1, Math.abs(mean)));
    double squares = 0;
    for (double x : values) squares += (x - mean) * (x - mean);
    double std = Math.sqrt(squares / values.length);
    assertEquals(std, figures.std(), 1e-6 * Math.max(1, std));
  }

  /** The views are the library's memory: direct, read-only, and kept while reachable. */
  @Test
  void viewsAreDirectReadOnlyAndOutliveClose() {
    Instance inst = Instance.generate("I", 3000, 3);
    double[] weights = inst.weights();
    double[] pairs = inst.pairs();
    DoubleBuffer w = inst.weightsBuffer();
    DoubleBuffer d = inst.pairsBuffer().slice(10, 100);
    assertTrue(w.isDirect());
    assertTrue(w.isReadOnly());
    assertThrows(ReadOnlyBufferException.class, () -> w.put(0, 1.0));
    inst.close();
    assertEquals(weights.length, w.remaining());
    for (int i = 0; i < weights.length; ++i) assertEquals(weights[i], w.get(i));
    for (int k = 0; k < 100; ++k) assertEquals(pairs[10 + k], d.get(k));
    assertThrows(IllegalStateException.class, inst::weightsBuffer);
    assertFalse(w.hasArray());
  }
}
