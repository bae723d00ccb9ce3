use std::ffi::CString;
use std::fmt;
use std::os::raw::c_int;
use std::path::Path;
use std::ptr;

use instgen_sys as sys;

use crate::error::{c_arg, c_path, c_ptr, c_string, check, Result};
use crate::instance::Instance;

/// The line end of a file.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Eol {
    /// CR LF, as the canonical files have it.
    Crlf,
    Lf,
}

impl Eol {
    /// The name the library takes: `"crlf"` or `"lf"`.
    pub fn name(self) -> &'static str {
        match self {
            Eol::Crlf => "crlf",
            Eol::Lf => "lf",
        }
    }

    fn c_name(eol: Option<Eol>) -> Option<CString> {
        // Names without a NUL.
        eol.map(|eol| CString::new(eol.name()).unwrap())
    }
}

/// How [`Instance::write`] writes a file: its type (the gaps of its lines), the line end (CR LF
/// unless told), the codec by its short name ("none" unless told: "zst", "gz") and the codec's
/// level (its own unless told).
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct WriteOptions {
    type_: String,
    eol: Option<Eol>,
    codec: Option<String>,
    level: Option<i32>,
}

impl WriteOptions {
    pub fn new(type_: &str) -> WriteOptions {
        WriteOptions { type_: type_.to_string(), eol: None, codec: None, level: None }
    }

    pub fn eol(mut self, eol: Eol) -> WriteOptions {
        self.eol = Some(eol);
        self
    }

    pub fn codec(mut self, codec: &str) -> WriteOptions {
        self.codec = Some(codec.to_string());
        self
    }

    pub fn level(mut self, level: i32) -> WriteOptions {
        self.level = Some(level);
        self
    }

    pub(crate) fn write(&self, inst: &Instance, path: &Path) -> Result<()> {
        let type_ = c_arg("the type", &self.type_)?;
        let path = c_path(path)?;
        let codec = self.codec.as_deref().map(|c| c_arg("the codec", c)).transpose()?;
        let eol = Eol::c_name(self.eol);
        let level = self.level.unwrap_or(sys::INSTGEN_DEFAULT_LEVEL);
        // SAFETY: a live handle and valid strings or NULL where the library allows it.
        check(unsafe {
            sys::instgen_write(
                inst.handle(),
                type_.as_ptr(),
                path.as_ptr(),
                c_ptr(&eol),
                c_ptr(&codec),
                level,
            )
        })
    }
}

/// What [`verify`] checks a file against: the instance its name stands for, unless told
/// otherwise here; the file's own line end unless told.
#[derive(Clone, Debug, Default, PartialEq, Eq)]
pub struct VerifyOptions {
    type_: Option<String>,
    n: Option<i32>,
    instance: Option<i32>,
    seed: Option<u32>,
    eol: Option<Eol>,
    threads: u32,
}

impl VerifyOptions {
    pub fn new() -> VerifyOptions {
        VerifyOptions::default()
    }

    pub fn type_(mut self, type_: &str) -> VerifyOptions {
        self.type_ = Some(type_.to_string());
        self
    }

    pub fn n(mut self, n: i32) -> VerifyOptions {
        self.n = Some(n);
        self
    }

    pub fn instance(mut self, instance: i32) -> VerifyOptions {
        self.instance = Some(instance);
        self
    }

    pub fn seed(mut self, seed: u32) -> VerifyOptions {
        self.seed = Some(seed);
        self
    }

    pub fn eol(mut self, eol: Eol) -> VerifyOptions {
        self.eol = Some(eol);
        self
    }

    /// Threads to check on (0, the default: one per core).
    pub fn threads(mut self, threads: u32) -> VerifyOptions {
        self.threads = threads;
        self
    }
}

/// What a check of a file found.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum VerdictKind {
    Ok,
    Differs,
    Truncated,
    Repeated,
    Unreadable,
    /// A verdict this binding does not know, by its number.
    Other(i32),
}

/// The verdict on one file, as `instgen verify` reports it.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Verdict {
    pub kind: VerdictKind,
    /// The first line at fault (from 1); None for a file that is OK.
    pub line: Option<u64>,
    /// Whole copies of the instance before the fault.
    pub copies: i32,
    /// The system's error number, for a file that could not be read.
    pub errno: Option<i32>,
    /// What follows "FILE: " in `instgen verify`'s report: "OK", "differs at line 7: ...".
    pub message: String,
}

impl Verdict {
    pub fn is_ok(&self) -> bool {
        self.kind == VerdictKind::Ok
    }
}

impl fmt::Display for Verdict {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.message)
    }
}

/// Checks the file at `path` against the instance it should hold, as `instgen verify` does.
/// Every file gets a verdict, also one that differs or cannot be read; an error is only for a
/// file with nothing to check against (a name that is not an instance name and no options
/// saying which) or invalid options.
pub fn verify<P: AsRef<Path>>(path: P, options: &VerifyOptions) -> Result<Verdict> {
    let path = c_path(path.as_ref())?;
    let type_ = options.type_.as_deref().map(|t| c_arg("the type", t)).transpose()?;
    let eol = Eol::c_name(options.eol);
    let seed = options.seed.map_or(-1, i64::from);
    let mut out = ptr::null_mut();
    // SAFETY: valid strings or NULL where the library allows it, and an output pointer.
    check(unsafe {
        sys::instgen_verify(
            path.as_ptr(),
            c_ptr(&type_),
            options.n.unwrap_or(0),
            options.instance.unwrap_or(0),
            seed,
            c_ptr(&eol),
            options.threads,
            &mut out,
        )
    })?;
    let mut kind = 0;
    let mut line = 0;
    let mut copies: c_int = 0;
    let mut errno: c_int = 0;
    let mut message = ptr::null();
    // SAFETY: the verdict the call made, read and then freed once.
    let got = unsafe {
        let got = check(sys::instgen_verdict_get(
            out,
            &mut kind,
            &mut line,
            &mut copies,
            &mut errno,
            &mut message,
        ))
        .map(|_| c_string(message));
        sys::instgen_verdict_free(out);
        got
    };
    let message = got?;
    let kind = match kind {
        sys::INSTGEN_VERDICT_OK => VerdictKind::Ok,
        sys::INSTGEN_VERDICT_DIFFERS => VerdictKind::Differs,
        sys::INSTGEN_VERDICT_TRUNCATED => VerdictKind::Truncated,
        sys::INSTGEN_VERDICT_REPEATED => VerdictKind::Repeated,
        sys::INSTGEN_VERDICT_UNREADABLE => VerdictKind::Unreadable,
        other => VerdictKind::Other(other),
    };
    Ok(Verdict {
        kind,
        line: if line == 0 { None } else { Some(line) },
        copies,
        errno: if errno == 0 { None } else { Some(errno) },
        message,
    })
}
