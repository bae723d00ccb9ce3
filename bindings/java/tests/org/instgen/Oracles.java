package org.instgen;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.DoubleBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;

/**
 * What the tests compare the binding with: the C++ library's value digests (the value_digest
 * program), the instgen command, and SHA-256 computed here. The build passes the programs'
 * paths as the properties instgen.value_digest and instgen.command.
 */
final class Oracles {
  private Oracles() {}

  /** The SHA-256 of the doubles' bytes as they lie in memory here (little-endian). */
  static String digest(double[] values) {
    ByteBuffer bytes = ByteBuffer.allocate(values.length * Double.BYTES).order(ByteOrder.LITTLE_ENDIAN);
    bytes.asDoubleBuffer().put(values);
    return sha256(bytes.array());
  }

  static String digest(DoubleBuffer values) {
    double[] copy = new double[values.remaining()];
    values.duplicate().get(copy);
    return digest(copy);
  }

  static String sha256(byte[] bytes) {
    try {
      return HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(bytes));
    } catch (NoSuchAlgorithmException e) {
      throw new AssertionError(e);
    }
  }

  static String sha256(Path file) throws IOException {
    try (InputStream in = Files.newInputStream(file)) {
      MessageDigest md = MessageDigest.getInstance("SHA-256");
      byte[] buf = new byte[1 << 20];
      for (int got; (got = in.read(buf)) > 0; ) md.update(buf, 0, got);
      return HexFormat.of().formatHex(md.digest());
    } catch (NoSuchAlgorithmException e) {
      throw new AssertionError(e);
    }
  }

  /** value_digest's two lines: "weights HEX" and "pairs HEX". */
  record Digests(String weights, String pairs) {}

  static Digests valueDigest(String type, int n, int instance) throws IOException, InterruptedException {
    Output out = run(program("instgen.value_digest"), type, Integer.toString(n), Integer.toString(instance));
    assertEquals(0, out.status(), out.text());
    List<String> lines = out.text().lines().toList();
    assertEquals(2, lines.size(), out.text());
    assertEquals("weights", lines.get(0).split(" ")[0]);
    assertEquals("pairs", lines.get(1).split(" ")[0]);
    return new Digests(lines.get(0).split(" ")[1], lines.get(1).split(" ")[1]);
  }

  /** The instgen command's output (stdout then stderr) and exit status. */
  static Output instgen(String... args) throws IOException, InterruptedException {
    List<String> command = new ArrayList<>(List.of(args));
    command.add(0, program("instgen.command"));
    return run(command.toArray(String[]::new));
  }

  record Output(int status, String text) {}

  private static Output run(String... command) throws IOException, InterruptedException {
    ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
    // A sanitizer build's runtime preloaded into this JVM (see CMakeLists.txt) is not for the
    // programs, which carry their own.
    builder.environment().remove("LD_PRELOAD");
    Process p = builder.start();
    String text = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    return new Output(p.waitFor(), text);
  }

  private static String program(String property) {
    String path = System.getProperty(property);
    if (path == null) throw new IllegalStateException("the property " + property + " names no program");
    return path;
  }
}
