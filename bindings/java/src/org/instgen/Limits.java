package org.instgen;

/** The range of N the generator takes, and the highest instance number. */
public record Limits(int minN, int maxN, int maxInstance) {}
