use std::os::raw::{c_int, c_uint};
use std::path::Path;
use std::ptr::{self, NonNull};

use instgen_sys as sys;

use crate::error::{c_arg, c_path, c_ptr, check, Error, Result};
use crate::files::WriteOptions;
use crate::stats::Stats;

/// Which doubles a generated instance holds.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Default)]
pub enum Values {
    /// The values as the file holds them (each two-decimal field read back): a generated
    /// instance equals the loaded file.
    #[default]
    File,
    /// The unrounded values the generator draws.
    Exact,
}

/// How [`Instance::generate_with`] draws an instance: the seed (the canonical files' is N),
/// the values, and the threads (0: one per core the process may run on).
#[derive(Clone, Debug, Default, PartialEq, Eq)]
pub struct GenerateOptions {
    seed: Option<u32>,
    values: Values,
    threads: u32,
}

impl GenerateOptions {
    pub fn new() -> GenerateOptions {
        GenerateOptions::default()
    }

    pub fn seed(mut self, seed: u32) -> GenerateOptions {
        self.seed = Some(seed);
        self
    }

    pub fn values(mut self, values: Values) -> GenerateOptions {
        self.values = values;
        self
    }

    pub fn threads(mut self, threads: u32) -> GenerateOptions {
        self.threads = threads;
        self
    }
}

/// An instance held by the library: N items, their weights, and a value for every pair.
///
/// The weights and pair values are borrowed from the library's own memory, never copied. An
/// instance may be shared between threads: everything but dropping it reads only.
pub struct Instance {
    handle: NonNull<sys::instgen_instance>,
    n: usize,
    weights: (*const f64, usize),
    pairs: (*const f64, usize),
}

// SAFETY: the C interface allows any use of a handle from any thread, and every call through
// `&Instance` takes a const handle, which several threads may use at once; instgen_free runs
// only in `drop`, which has the instance to itself.
unsafe impl Send for Instance {}
unsafe impl Sync for Instance {}

impl Drop for Instance {
    fn drop(&mut self) {
        // SAFETY: the handle came from the library and is freed once, here.
        unsafe { sys::instgen_free(self.handle.as_ptr()) }
    }
}

impl std::fmt::Debug for Instance {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("Instance").field("n", &self.n).finish()
    }
}

/// A size or index as C's `int`; one past its range is out of every range the library takes,
/// so it is refused there with the library's own message.
fn c_index(value: usize) -> c_int {
    c_int::try_from(value).unwrap_or(c_int::MAX)
}

impl Instance {
    /// Instance `instance` (from 1) of type `type_` ("I", "II", ...) with `n` items, as the
    /// canonical files hold it (seed N, the file's values).
    pub fn generate(type_: &str, n: i32, instance: i32) -> Result<Instance> {
        Instance::generate_with(type_, n, instance, &GenerateOptions::default())
    }

    pub fn generate_with(
        type_: &str,
        n: i32,
        instance: i32,
        options: &GenerateOptions,
    ) -> Result<Instance> {
        let type_ = c_arg("the type", type_)?;
        let values = match options.values {
            Values::File => sys::INSTGEN_VALUES_FILE,
            Values::Exact => sys::INSTGEN_VALUES_EXACT,
        };
        let seed = options.seed.unwrap_or(n as u32);
        let mut out = ptr::null_mut();
        // SAFETY: valid strings and an output pointer.
        let status = unsafe {
            sys::instgen_generate(
                type_.as_ptr(),
                n,
                instance,
                seed,
                values,
                options.threads,
                &mut out,
            )
        };
        Instance::take(status, out)
    }

    /// Reads an instance file: plain, zstd or gzip (told by its first bytes), CR LF or LF. When
    /// the file's name is an instance name, its N must agree with the file's.
    pub fn load<P: AsRef<Path>>(path: P) -> Result<Instance> {
        Instance::load_with(path, 0)
    }

    /// [`load`](Instance::load) on `threads` threads (0: one per core).
    pub fn load_with<P: AsRef<Path>>(path: P, threads: u32) -> Result<Instance> {
        let path = c_path(path.as_ref())?;
        let mut out = ptr::null_mut();
        // SAFETY: a valid string and an output pointer.
        let status = unsafe { sys::instgen_load(path.as_ptr(), threads as c_uint, &mut out) };
        Instance::take(status, out)
    }

    /// Reads an instance from a file's bytes in memory.
    pub fn load_bytes(bytes: &[u8]) -> Result<Instance> {
        Instance::load_bytes_impl(bytes, None)
    }

    /// [`load_bytes`](Instance::load_bytes) with a name for the input, which errors give as
    /// its path and which, when it is an instance name, gives the N to agree with.
    pub fn load_bytes_named(bytes: &[u8], name: &str) -> Result<Instance> {
        Instance::load_bytes_impl(bytes, Some(c_arg("the name", name)?))
    }

    fn load_bytes_impl(bytes: &[u8], name: Option<std::ffi::CString>) -> Result<Instance> {
        let mut out = ptr::null_mut();
        // SAFETY: the library reads `bytes` during the call only.
        let status = unsafe {
            sys::instgen_load_buffer(bytes.as_ptr().cast(), bytes.len(), c_ptr(&name), 0, &mut out)
        };
        Instance::take(status, out)
    }

    /// The instance a successful call made, with its arrays looked up once: they stay where
    /// they are until it is freed.
    fn take(status: sys::instgen_status, out: *mut sys::instgen_instance) -> Result<Instance> {
        check(status)?;
        let handle = NonNull::new(out).ok_or_else(Error::last)?;
        let mut n: c_int = 0;
        let mut weights = (ptr::null(), 0);
        let mut pairs = (ptr::null(), 0);
        // SAFETY: a live handle and output pointers; on failure the handle is freed here.
        unsafe {
            let looked_up = check(sys::instgen_size(handle.as_ptr(), &mut n))
                .and_then(|_| {
                    check(sys::instgen_weights(handle.as_ptr(), &mut weights.0, &mut weights.1))
                })
                .and_then(|_| {
                    check(sys::instgen_pairs(handle.as_ptr(), &mut pairs.0, &mut pairs.1))
                });
            if let Err(e) = looked_up {
                sys::instgen_free(handle.as_ptr());
                return Err(e);
            }
        }
        Ok(Instance { handle, n: n as usize, weights, pairs })
    }

    pub(crate) fn handle(&self) -> *const sys::instgen_instance {
        self.handle.as_ptr()
    }

    /// N, the number of items.
    pub fn n(&self) -> usize {
        self.n
    }

    /// The N weights, item 0 first.
    pub fn weights(&self) -> &[f64] {
        // SAFETY: the library's array of this length, alive and unchanged while `self` is.
        unsafe { borrowed(self.weights) }
    }

    /// The N(N-1)/2 pair values of the upper triangle row by row: (0,1) .. (0,N-1), (1,2) ..
    pub fn pairs(&self) -> &[f64] {
        // SAFETY: as for the weights.
        unsafe { borrowed(self.pairs) }
    }

    /// The value of the pair of items `i` and `j` (from 0, `i != j`, either order).
    pub fn pair(&self, i: usize, j: usize) -> Result<f64> {
        let mut value = 0.0;
        // SAFETY: a live handle and an output pointer.
        check(unsafe { sys::instgen_pair(self.handle(), c_index(i), c_index(j), &mut value) })?;
        Ok(value)
    }

    /// The full symmetric N x N matrix row by row, zeros on the diagonal.
    pub fn matrix(&self) -> Result<Vec<f64>> {
        let mut out = vec![0.0; self.n * self.n];
        self.matrix_into(&mut out)?;
        Ok(out)
    }

    /// The matrix into `out`, which holds at least N * N values.
    pub fn matrix_into(&self, out: &mut [f64]) -> Result<()> {
        // SAFETY: the library writes at most `out.len()` values.
        check(unsafe { sys::instgen_matrix(self.handle(), out.as_mut_ptr(), out.len(), 0) })
    }

    /// Writes the instance to `path` as a file of the options' type, replacing any file there
    /// as a whole: readers of the old file are never cut short, and a file that cannot be
    /// written whole is not left behind.
    pub fn write<P: AsRef<Path>>(&self, path: P, options: &WriteOptions) -> Result<()> {
        options.write(self, path.as_ref())
    }

    /// The instance's figures, as `instgen stats` gives them.
    pub fn stats(&self) -> Result<Stats> {
        let mut out = sys::instgen_stats::default();
        // SAFETY: a live handle and an output pointer.
        check(unsafe { sys::instgen_stats_of(self.handle(), &mut out) })?;
        Ok(Stats::from(out))
    }
}

/// # Safety
/// `array` is the library's pointer and length of an array that outlives the borrow.
unsafe fn borrowed<'a>(array: (*const f64, usize)) -> &'a [f64] {
    if array.1 == 0 {
        &[]
    } else {
        std::slice::from_raw_parts(array.0, array.1)
    }
}
