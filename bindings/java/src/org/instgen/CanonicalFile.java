package org.instgen;

/** One canonical file, as the home platform writes it (CR LF): name, size and SHA-256 (hex). */
public record CanonicalFile(String name, long bytes, String sha256) {}
