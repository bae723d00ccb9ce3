// Links the shared library libinstgen, from the first place that has it:
// - the folder INSTGEN_LIB_DIR names (a build tree: build/lib);
// - the libdir pkg-config gives for instgen.pc (an install under a prefix, the Debian package);
// - else the linker's own search path.
use std::env;
use std::process::Command;

fn pkg_config_libdir() -> Option<String> {
    let pkg_config = env::var("PKG_CONFIG").unwrap_or_else(|_| "pkg-config".to_string());
    let output = Command::new(pkg_config).args(["--variable=libdir", "instgen"]).output().ok()?;
    if !output.status.success() {
        return None;
    }
    let dir = String::from_utf8(output.stdout).ok()?.trim().to_string();
    if dir.is_empty() {
        None
    } else {
        Some(dir)
    }
}

fn main() {
    println!("cargo:rerun-if-env-changed=INSTGEN_LIB_DIR");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    let dir = match env::var("INSTGEN_LIB_DIR") {
        Ok(dir) if !dir.is_empty() => Some(dir),
        _ => pkg_config_libdir(),
    };
    if let Some(dir) = &dir {
        println!("cargo:rustc-link-search=native={}", dir);
    }
    println!("cargo:rustc-link-lib=dylib=instgen");
}
