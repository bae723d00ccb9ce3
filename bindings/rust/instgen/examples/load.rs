// Loads one instance file through the binding, as a solver would, and prints what it read: N
// and a sum over every value, so that nothing of the load can be left out. With --time, the
// seconds the load itself took go to stderr. bench/rust_load.sh runs it beside the C++
// library's load_bench, which does the same.
//
// Usage: load [--time] FILE
use std::time::Instant;

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let timed = args.len() == 2 && args[0] == "--time";
    if args.len() != 1 && !timed {
        eprintln!("usage: load [--time] FILE");
        std::process::exit(2);
    }
    let start = Instant::now();
    let inst = match instgen::Instance::load(&args[args.len() - 1]) {
        Ok(inst) => inst,
        Err(e) => {
            eprintln!("load: {}", e);
            std::process::exit(1);
        }
    };
    if timed {
        eprintln!("{:.4}", start.elapsed().as_secs_f64());
    }
    // Four sums side by side, as load_bench has them, so that both sum alike.
    let mut sum = [0.0f64; 4];
    for x in inst.weights() {
        sum[0] += x;
    }
    let mut quads = inst.pairs().chunks_exact(4);
    for q in &mut quads {
        for l in 0..4 {
            sum[l] += q[l];
        }
    }
    for x in quads.remainder() {
        sum[0] += x;
    }
    println!("{} {:.2}", inst.n(), (sum[0] + sum[1]) + (sum[2] + sum[3]));
}
