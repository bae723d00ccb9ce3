package org.instgen;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The Java page's example runs as written and prints what the page shows. */
class DocsTest {
  @Test
  void pageExamplePrintsWhatThePageShows(@TempDir Path dir) throws Exception {
    String page = Files.readString(Path.of(System.getProperty("instgen.source_dir"), "docs", "java.md"));
    Matcher m = Pattern.compile("```java\n(.*?)```\n\n```text\n(.*?)```", Pattern.DOTALL).matcher(page);
    if (!m.find()) throw new AssertionError("docs/java.md has no java block followed by its output");
    Path source = dir.resolve("Example.java");
    Files.writeString(source, m.group(1));
    Process p = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
        "-Djna.library.path=" + System.getProperty("jna.library.path"),
        "-cp", System.getProperty("instgen.classpath"), source.toString())
        .redirectErrorStream(true).start();
    String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(0, p.waitFor(), out);
    assertEquals(m.group(2), out);
  }
}
