// Loading one instance file through the Java binding, side by side with the C++ load() (the
// load_bench program, run between the Java rounds): into double[] (weights() and pairs(),
// copied), and as the views weightsBuffer() and pairsBuffer() over the library's memory. Each
// figure is the time of the load and of taking the values, the sums over every value outside it.
// The first Java round warms the JIT and JNA up and is not counted. The C++ figure is load() in
// a new process each round; the Java rounds run in one process, on a heap that has held arrays
// as large before, as a program that loads one file after another has.
//
// Usage: java -cp instgen.jar:jna.jar bench/JavaLoad.java LOAD_BENCH FILE ROUNDS

import java.nio.DoubleBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Arrays;
import org.instgen.Instance;

public class JavaLoad {
  static double sum(double[] values) {
    double s = 0;
    for (double x : values) s += x;
    return s;
  }

  static double sum(DoubleBuffer values) {
    double s = 0;
    for (int i = 0; i < values.limit(); ++i) s += values.get(i);
    return s;
  }

  static double median(double[] v) {
    double[] s = v.clone();
    Arrays.sort(s);
    return s.length % 2 == 1 ? s[s.length / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  }

  static double cxx(String loadBench, String file) throws Exception {
    Process p = new ProcessBuilder(loadBench, "--time", file).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
    String seconds = new String(p.getErrorStream().readAllBytes(), StandardCharsets.UTF_8).strip();
    if (p.waitFor() != 0) throw new IllegalStateException(loadBench + " failed: " + seconds);
    return Double.parseDouble(seconds);
  }

  public static void main(String[] args) throws Exception {
    String loadBench = args[0];
    Path file = Path.of(args[1]);
    int rounds = Integer.parseInt(args[2]);
    double[] cxx = new double[rounds], copied = new double[rounds], viewed = new double[rounds];
    double check = 0;
    for (int r = -1; r < rounds; ++r) {
      double c = cxx(loadBench, file.toString());
      long t0 = System.nanoTime();
      double[] w, d;
      try (Instance inst = Instance.load(file)) {
        w = inst.weights();
        d = inst.pairs();
      }
      long t1 = System.nanoTime();
      double sumCopied = sum(w) + sum(d);
      w = d = null;
      long t2 = System.nanoTime();
      Instance inst = Instance.load(file);
      DoubleBuffer wb = inst.weightsBuffer(), db = inst.pairsBuffer();
      long t3 = System.nanoTime();
      double sumViewed = sum(wb) + sum(db);
      inst.close();
      if (sumCopied != sumViewed) throw new IllegalStateException("the copy and the views differ");
      check += sumCopied;
      if (r < 0) continue;
      cxx[r] = c;
      copied[r] = (t1 - t0) / 1e9;
      viewed[r] = (t3 - t2) / 1e9;
    }
    double base = median(cxx);
    System.out.printf("load of %s, median of %d rounds (values' sum %.2f)%n", file.getFileName(), rounds, check);
    System.out.printf("  %-34s %8.4f s%n", "C++ load()", base);
    System.out.printf("  %-34s %8.4f s  %.2fx%n", "Java load + double[] copies", median(copied),
        median(copied) / base);
    System.out.printf("  %-34s %8.4f s  %.2fx%n", "Java load + DoubleBuffer views", median(viewed),
        median(viewed) / base);
  }
}
