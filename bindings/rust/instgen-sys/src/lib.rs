//! The declarations of instgen's C interface, `include/instgen/instgen.h`, as it states them:
//! read the header for what each function does, who owns what, and the thread rules. The safe
//! API over them is the `instgen` crate.
//!
//! The header's enums are passed as `c_int` with their values as constants: a value that a
//! newer library adds is then a number the caller can handle, not undefined behaviour.
#![allow(non_camel_case_types)]

use std::os::raw::{c_char, c_int, c_uint, c_void};

pub type instgen_status = c_int;
pub const INSTGEN_OK: instgen_status = 0;
pub const INSTGEN_E_INVALID: instgen_status = 1;
pub const INSTGEN_E_IO: instgen_status = 2;
pub const INSTGEN_E_FORMAT: instgen_status = 3;
pub const INSTGEN_E_UNSUPPORTED: instgen_status = 4;
pub const INSTGEN_E_NO_MEMORY: instgen_status = 5;
pub const INSTGEN_E_INTERNAL: instgen_status = 6;

pub type instgen_values = c_int;
pub const INSTGEN_VALUES_FILE: instgen_values = 0;
pub const INSTGEN_VALUES_EXACT: instgen_values = 1;

pub type instgen_verdict_kind = c_int;
pub const INSTGEN_VERDICT_OK: instgen_verdict_kind = 0;
pub const INSTGEN_VERDICT_DIFFERS: instgen_verdict_kind = 1;
pub const INSTGEN_VERDICT_TRUNCATED: instgen_verdict_kind = 2;
pub const INSTGEN_VERDICT_REPEATED: instgen_verdict_kind = 3;
pub const INSTGEN_VERDICT_UNREADABLE: instgen_verdict_kind = 4;

pub const INSTGEN_DEFAULT_LEVEL: c_int = -1000;

/// An instance held by the library; only ever behind a pointer.
#[repr(C)]
pub struct instgen_instance {
    _opaque: [u8; 0],
}

/// A verdict of `instgen_verify`; only ever behind a pointer.
#[repr(C)]
pub struct instgen_verdict {
    _opaque: [u8; 0],
}

#[repr(C)]
#[derive(Clone, Copy, Debug, Default, PartialEq)]
pub struct instgen_value_stats {
    pub count: u64,
    pub sum: i64,
    pub min: i64,
    pub max: i64,
    pub mean: f64,
    pub std: f64,
    pub negative: u64,
    pub zero: u64,
    pub positive: u64,
}

#[repr(C)]
#[derive(Clone, Copy, Debug, Default, PartialEq)]
pub struct instgen_stats {
    pub n: c_int,
    pub weights: instgen_value_stats,
    pub pairs: instgen_value_stats,
}

extern "C" {
    pub fn instgen_status_name(status: instgen_status) -> *const c_char;
    pub fn instgen_last_error() -> instgen_status;
    pub fn instgen_last_error_message() -> *const c_char;
    pub fn instgen_last_error_path() -> *const c_char;
    pub fn instgen_last_error_line() -> u64;
    pub fn instgen_last_error_reason() -> *const c_char;
    pub fn instgen_last_error_errno() -> c_int;

    pub fn instgen_version() -> *const c_char;
    pub fn instgen_limits(
        min_n: *mut c_int,
        max_n: *mut c_int,
        max_instance: *mut c_int,
    ) -> instgen_status;
    pub fn instgen_type_count() -> usize;
    pub fn instgen_type_tag(index: usize) -> *const c_char;

    pub fn instgen_generate(
        type_: *const c_char,
        n: c_int,
        instance: c_int,
        seed: u32,
        values: instgen_values,
        threads: c_uint,
        out: *mut *mut instgen_instance,
    ) -> instgen_status;
    pub fn instgen_load(
        path: *const c_char,
        threads: c_uint,
        out: *mut *mut instgen_instance,
    ) -> instgen_status;
    pub fn instgen_load_buffer(
        bytes: *const c_void,
        size: usize,
        name: *const c_char,
        threads: c_uint,
        out: *mut *mut instgen_instance,
    ) -> instgen_status;
    pub fn instgen_free(inst: *mut instgen_instance);

    pub fn instgen_size(inst: *const instgen_instance, n: *mut c_int) -> instgen_status;
    pub fn instgen_weights(
        inst: *const instgen_instance,
        weights: *mut *const f64,
        count: *mut usize,
    ) -> instgen_status;
    pub fn instgen_pairs(
        inst: *const instgen_instance,
        pairs: *mut *const f64,
        count: *mut usize,
    ) -> instgen_status;
    pub fn instgen_pair(
        inst: *const instgen_instance,
        i: c_int,
        j: c_int,
        value: *mut f64,
    ) -> instgen_status;
    pub fn instgen_matrix(
        inst: *const instgen_instance,
        out: *mut f64,
        capacity: usize,
        threads: c_uint,
    ) -> instgen_status;

    pub fn instgen_write(
        inst: *const instgen_instance,
        type_: *const c_char,
        path: *const c_char,
        eol: *const c_char,
        codec: *const c_char,
        level: c_int,
    ) -> instgen_status;

    pub fn instgen_verify(
        path: *const c_char,
        type_: *const c_char,
        n: c_int,
        instance: c_int,
        seed: i64,
        eol: *const c_char,
        threads: c_uint,
        out: *mut *mut instgen_verdict,
    ) -> instgen_status;
    pub fn instgen_verdict_free(verdict: *mut instgen_verdict);
    pub fn instgen_verdict_get(
        verdict: *const instgen_verdict,
        kind: *mut instgen_verdict_kind,
        line: *mut u64,
        copies: *mut c_int,
        system_error: *mut c_int,
        message: *mut *const c_char,
    ) -> instgen_status;

    pub fn instgen_stats_of(
        inst: *const instgen_instance,
        out: *mut instgen_stats,
    ) -> instgen_status;
    pub fn instgen_stats_generated(
        type_: *const c_char,
        n: c_int,
        instance: c_int,
        seed: u32,
        out: *mut instgen_stats,
    ) -> instgen_status;

    pub fn instgen_canonical_count() -> usize;
    pub fn instgen_canonical_file(
        index: usize,
        name: *mut *const c_char,
        bytes: *mut u64,
        sha256: *mut *const c_char,
    ) -> instgen_status;
    pub fn instgen_file_name(
        type_: *const c_char,
        n: c_int,
        instance: c_int,
        seed: u32,
        codec: *const c_char,
        buf: *mut c_char,
        size: usize,
        needed: *mut usize,
    ) -> instgen_status;
    pub fn instgen_parse_name(
        path: *const c_char,
        type_: *mut *const c_char,
        n: *mut c_int,
        instance: *mut c_int,
        seed: *mut u32,
        codec: *mut *const c_char,
    ) -> instgen_status;
}
