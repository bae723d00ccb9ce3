//! The benchmark instances of instgen in memory, their files written and verified, and the
//! canonical list, through the library's C interface.
//!
//! ```
//! use instgen::{verify, Instance, VerifyOptions, WriteOptions};
//!
//! # fn main() -> Result<(), instgen::Error> {
//! let inst = Instance::generate("I", 3000, 1)?;
//! assert_eq!(inst.n(), 3000);
//! assert_eq!(inst.weights().len(), 3000);
//! assert_eq!(inst.pairs().len(), 3000 * 2999 / 2);
//! // The pairs of the upper triangle, row by row: (0, 1) is the first.
//! assert_eq!(inst.pair(1, 0)?, inst.pairs()[0]);
//!
//! let dir = std::env::temp_dir().join(format!("instgen-doc-{}", std::process::id()));
//! std::fs::create_dir_all(&dir).unwrap();
//! let path = dir.join("I_3000_1.txt");
//! inst.write(&path, &WriteOptions::new("I"))?;
//! assert!(verify(&path, &VerifyOptions::new())?.is_ok());
//! assert_eq!(Instance::load(&path)?.pairs(), inst.pairs());
//!
//! let missing = Instance::load(dir.join("I_3000_2.txt")).unwrap_err();
//! assert_eq!(missing.errno(), Some(2)); // ENOENT
//! std::fs::remove_dir_all(&dir).unwrap();
//! # Ok(())
//! # }
//! ```
//!
//! Every fallible call returns a [`Result`] whose [`Error`] carries the library's status, the
//! whole message, and what it is made of: the file, the line at fault, the reason, `errno`.

mod error;
mod files;
mod instance;
mod names;
mod stats;

pub use error::{Error, Result, Status};
pub use files::{verify, Eol, Verdict, VerdictKind, VerifyOptions, WriteOptions};
pub use instance::{GenerateOptions, Instance, Values};
pub use names::{canonical_files, limits, types, version, CanonicalFile, InstanceName, Limits};
pub use stats::{stats_generated, Stats, ValueStats};

// The examples of docs/rust.md, compiled and run with the tests.
#[cfg(doctest)]
#[doc = include_str!("../../../../docs/rust.md")]
pub struct DocsPage;
