package org.instgen;

/** Figures of an instance, as `instgen stats` gives them. */
public record Stats(int n, Values weights, Values pairs) {
  /** Figures of one set of values; sum, min and max in exact hundredths (1.25 is 125). */
  public record Values(
      long count,
      long sum,
      long min,
      long max,
      double mean,
      double std,
      long negative,
      long zero,
      long positive) {}
}
