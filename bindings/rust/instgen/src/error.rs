use std::ffi::{CStr, CString, OsString};
use std::fmt;
use std::os::raw::c_char;
use std::path::{Path, PathBuf};

use instgen_sys as sys;

/// What kind of failure an [`Error`] is, as the C interface's status codes tell them.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum Status {
    /// An argument that is not allowed: a name, a range, a string with a NUL inside.
    Invalid,
    /// A file could not be opened, read or written ([`Error::errno`] says why).
    Io,
    /// Content that is not an instance file ([`Error::line`] and [`Error::reason`]).
    Format,
    /// A codec this build of the library lacks.
    Unsupported,
    NoMemory,
    /// Anything else, and a status this binding does not know; the message says what.
    Internal,
}

impl Status {
    fn from_code(code: sys::instgen_status) -> Status {
        match code {
            sys::INSTGEN_E_INVALID => Status::Invalid,
            sys::INSTGEN_E_IO => Status::Io,
            sys::INSTGEN_E_FORMAT => Status::Format,
            sys::INSTGEN_E_UNSUPPORTED => Status::Unsupported,
            sys::INSTGEN_E_NO_MEMORY => Status::NoMemory,
            _ => Status::Internal,
        }
    }

    fn code(self) -> sys::instgen_status {
        match self {
            Status::Invalid => sys::INSTGEN_E_INVALID,
            Status::Io => sys::INSTGEN_E_IO,
            Status::Format => sys::INSTGEN_E_FORMAT,
            Status::Unsupported => sys::INSTGEN_E_UNSUPPORTED,
            Status::NoMemory => sys::INSTGEN_E_NO_MEMORY,
            Status::Internal => sys::INSTGEN_E_INTERNAL,
        }
    }

    /// The C name of the status, e.g. `"INSTGEN_E_IO"`.
    pub fn name(self) -> &'static str {
        // SAFETY: the library returns a static string for every value.
        unsafe { static_str(sys::instgen_status_name(self.code())) }
    }
}

impl fmt::Display for Status {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.name())
    }
}

/// A failure of the library, with what its message is made of.
///
/// [`Display`](fmt::Display) gives the whole message as the C++ library's exceptions say it:
/// `"PATH: line L: REASON"`, `"PATH: REASON"` when no line is at fault, or the reason alone
/// when no file is concerned.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Error {
    status: Status,
    message: String,
    path: Option<PathBuf>,
    line: Option<u64>,
    reason: String,
    errno: Option<i32>,
}

pub type Result<T> = std::result::Result<T, Error>;

impl Error {
    pub fn status(&self) -> Status {
        self.status
    }

    /// The whole message, as `Display` writes it.
    pub fn message(&self) -> &str {
        &self.message
    }

    /// The file concerned, if any.
    pub fn path(&self) -> Option<&Path> {
        self.path.as_deref()
    }

    /// The first line at fault (from 1), if the failure is in a line of a file.
    pub fn line(&self) -> Option<u64> {
        self.line
    }

    /// The reason, without path and line.
    pub fn reason(&self) -> &str {
        &self.reason
    }

    /// The system's error number (`errno`), where the system refused something.
    pub fn errno(&self) -> Option<i32> {
        self.errno
    }

    /// The last error of the calling thread, which the call that just failed on it set.
    pub(crate) fn last() -> Error {
        // SAFETY: the strings stay valid until the next failing call on this thread; they are
        // copied before any other call.
        unsafe {
            let path = c_bytes(sys::instgen_last_error_path());
            let line = sys::instgen_last_error_line();
            let errno = sys::instgen_last_error_errno();
            Error {
                status: Status::from_code(sys::instgen_last_error()),
                message: c_string(sys::instgen_last_error_message()),
                path: if path.is_empty() { None } else { Some(path_from_bytes(path)) },
                line: if line == 0 { None } else { Some(line) },
                reason: c_string(sys::instgen_last_error_reason()),
                errno: if errno == 0 { None } else { Some(errno) },
            }
        }
    }

    /// An argument that cannot be passed to C at all: a string with a NUL byte inside.
    fn nul_inside(what: &str, value: &[u8]) -> Error {
        let reason = format!("{} {:?} holds a NUL byte", what, String::from_utf8_lossy(value));
        Error {
            status: Status::Invalid,
            message: reason.clone(),
            path: None,
            line: None,
            reason,
            errno: None,
        }
    }
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.message)
    }
}

impl std::error::Error for Error {}

/// Ok for INSTGEN_OK, else the calling thread's last error.
pub(crate) fn check(status: sys::instgen_status) -> Result<()> {
    if status == sys::INSTGEN_OK {
        Ok(())
    } else {
        Err(Error::last())
    }
}

/// A string argument as C takes it; `what` names it in the error for one with a NUL inside.
pub(crate) fn c_arg(what: &str, value: &str) -> Result<CString> {
    CString::new(value).map_err(|_| Error::nul_inside(what, value.as_bytes()))
}

/// A path as C takes it: its bytes as they are, as the system would have them (on Windows,
/// where the library takes UTF-8, as UTF-8).
pub(crate) fn c_path(path: &Path) -> Result<CString> {
    #[cfg(unix)]
    let bytes = {
        use std::os::unix::ffi::OsStrExt;
        path.as_os_str().as_bytes().to_vec()
    };
    #[cfg(not(unix))]
    let bytes = path.to_string_lossy().into_owned().into_bytes();
    CString::new(bytes).map_err(|e| Error::nul_inside("the path", &e.into_vec()))
}

fn path_from_bytes(bytes: Vec<u8>) -> PathBuf {
    #[cfg(unix)]
    {
        use std::os::unix::ffi::OsStringExt;
        PathBuf::from(OsString::from_vec(bytes))
    }
    #[cfg(not(unix))]
    {
        PathBuf::from(String::from_utf8_lossy(&bytes).into_owned())
    }
}

/// The pointer of an optional C string argument: NULL for None.
pub(crate) fn c_ptr(value: &Option<CString>) -> *const c_char {
    value.as_ref().map_or(std::ptr::null(), |s| s.as_ptr())
}

/// # Safety
/// `s` is NULL or a NUL-terminated string.
unsafe fn c_bytes(s: *const c_char) -> Vec<u8> {
    if s.is_null() {
        Vec::new()
    } else {
        CStr::from_ptr(s).to_bytes().to_vec()
    }
}

/// # Safety
/// `s` is NULL or a NUL-terminated string.
pub(crate) unsafe fn c_string(s: *const c_char) -> String {
    String::from_utf8_lossy(&c_bytes(s)).into_owned()
}

/// # Safety
/// `s` is NULL or a static NUL-terminated UTF-8 string (the library's names and tables).
pub(crate) unsafe fn static_str(s: *const c_char) -> &'static str {
    if s.is_null() {
        ""
    } else {
        CStr::from_ptr(s).to_str().unwrap_or("")
    }
}
