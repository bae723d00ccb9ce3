package org.instgen;

/** An instance file's name read back: type tag, N, instance, seed and codec short name. */
public record InstanceName(String type, int n, int instance, long seed, String codec) {}
