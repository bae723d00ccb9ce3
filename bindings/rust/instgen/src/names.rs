use std::os::raw::{c_char, c_int};
use std::path::Path;
use std::ptr;

use instgen_sys as sys;

use crate::error::{c_arg, c_path, check, static_str, Result};

/// The library's version, "MAJOR.MINOR.PATCH".
pub fn version() -> &'static str {
    // SAFETY: a static string.
    unsafe { static_str(sys::instgen_version()) }
}

/// The range of N the generator takes, and the highest instance number.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Limits {
    pub min_n: i32,
    pub max_n: i32,
    pub max_instance: i32,
}

pub fn limits() -> Limits {
    let (mut min_n, mut max_n, mut max_instance) = (0, 0, 0);
    // SAFETY: output pointers; the call cannot fail with them.
    unsafe { sys::instgen_limits(&mut min_n, &mut max_n, &mut max_instance) };
    Limits { min_n, max_n, max_instance }
}

/// The instance types by their tags, in the library's order ("I", "II", ...).
pub fn types() -> Vec<&'static str> {
    // SAFETY: static strings, for every index below the count.
    unsafe {
        (0..sys::instgen_type_count()).map(|i| static_str(sys::instgen_type_tag(i))).collect()
    }
}

/// One of the canonical files, as the home platform writes it (CR LF).
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct CanonicalFile {
    pub name: &'static str,
    pub bytes: u64,
    /// SHA-256 of the file, 64 lower-case hex digits.
    pub sha256: &'static str,
}

/// The canonical files, by type, then N, then instance.
pub fn canonical_files() -> Vec<CanonicalFile> {
    // SAFETY: static strings, for every index below the count.
    unsafe {
        (0..sys::instgen_canonical_count())
            .map(|i| {
                let (mut name, mut bytes, mut sha256) = (ptr::null(), 0, ptr::null());
                sys::instgen_canonical_file(i, &mut name, &mut bytes, &mut sha256);
                CanonicalFile { name: static_str(name), bytes, sha256: static_str(sha256) }
            })
            .collect()
    }
}

/// What an instance file's name says: type, N, instance, seed and codec ("none" for plain
/// text).
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct InstanceName {
    pub type_: String,
    pub n: i32,
    pub instance: i32,
    pub seed: u32,
    pub codec: String,
}

impl InstanceName {
    /// The name of a canonical instance: seed N, plain text.
    pub fn new(type_: &str, n: i32, instance: i32) -> InstanceName {
        InstanceName {
            type_: type_.to_string(),
            n,
            instance,
            seed: n as u32,
            codec: "none".to_string(),
        }
    }

    /// Reads the last component of `path` as an instance name.
    pub fn parse<P: AsRef<Path>>(path: P) -> Result<InstanceName> {
        let path = c_path(path.as_ref())?;
        let (mut type_, mut n, mut instance, mut seed, mut codec) =
            (ptr::null(), 0, 0, 0, ptr::null());
        // SAFETY: a valid string and output pointers; the strings set are static.
        unsafe {
            check(sys::instgen_parse_name(
                path.as_ptr(),
                &mut type_,
                &mut n,
                &mut instance,
                &mut seed,
                &mut codec,
            ))?;
            Ok(InstanceName {
                type_: static_str(type_).to_string(),
                n,
                instance,
                seed,
                codec: static_str(codec).to_string(),
            })
        }
    }

    /// The file name: "I_3000_1.txt", "I_3000_1_s42.txt" for seed 42 != N, with the codec's
    /// suffix.
    pub fn file_name(&self) -> Result<String> {
        let type_ = c_arg("the type", &self.type_)?;
        let codec = c_arg("the codec", &self.codec)?;
        let name = |buf: *mut c_char, size: usize, needed: &mut usize| {
            // SAFETY: `buf` holds `size` bytes (NULL with 0).
            unsafe {
                sys::instgen_file_name(
                    type_.as_ptr(),
                    self.n as c_int,
                    self.instance as c_int,
                    self.seed,
                    codec.as_ptr(),
                    buf,
                    size,
                    needed,
                )
            }
        };
        // A name is some twenty bytes; a longer one is asked for again with the length the
        // first call gave.
        let mut buf = vec![0u8; 64];
        let mut needed = 0;
        let mut status = name(buf.as_mut_ptr().cast(), buf.len(), &mut needed);
        if status != sys::INSTGEN_OK && needed >= buf.len() {
            buf.resize(needed + 1, 0);
            status = name(buf.as_mut_ptr().cast(), buf.len(), &mut needed);
        }
        check(status)?;
        buf.truncate(needed);
        Ok(String::from_utf8_lossy(&buf).into_owned())
    }
}
