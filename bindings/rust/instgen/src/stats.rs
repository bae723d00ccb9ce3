use instgen_sys as sys;

use crate::error::{c_arg, check, Result};

/// Figures of one set of values, as `instgen stats` gives them. Sum, min and max are exact
/// hundredths (1.25 is 125), as the files' two decimals are.
#[derive(Clone, Copy, Debug, Default, PartialEq)]
pub struct ValueStats {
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

/// The figures of an instance: its weights and its pair values.
#[derive(Clone, Copy, Debug, Default, PartialEq)]
pub struct Stats {
    pub n: usize,
    pub weights: ValueStats,
    pub pairs: ValueStats,
}

impl From<sys::instgen_value_stats> for ValueStats {
    fn from(s: sys::instgen_value_stats) -> ValueStats {
        ValueStats {
            count: s.count,
            sum: s.sum,
            min: s.min,
            max: s.max,
            mean: s.mean,
            std: s.std,
            negative: s.negative,
            zero: s.zero,
            positive: s.positive,
        }
    }
}

impl From<sys::instgen_stats> for Stats {
    fn from(s: sys::instgen_stats) -> Stats {
        Stats { n: s.n as usize, weights: s.weights.into(), pairs: s.pairs.into() }
    }
}

/// The figures of a generated instance (seed N unless given), without holding it.
pub fn stats_generated(type_: &str, n: i32, instance: i32, seed: Option<u32>) -> Result<Stats> {
    let type_ = c_arg("the type", type_)?;
    let mut out = sys::instgen_stats::default();
    // SAFETY: a valid string and an output pointer.
    check(unsafe {
        sys::instgen_stats_generated(
            type_.as_ptr(),
            n,
            instance,
            seed.unwrap_or(n as u32),
            &mut out,
        )
    })?;
    Ok(Stats::from(out))
}
