\name{stats}
\alias{stats}
\title{An instance's figures}
\description{
The figures \code{instgen stats} gives, of an instance in memory or of a generated one
without holding it.
}
\usage{
stats(x, n, instance, seed = n)
}
\arguments{
\item{x}{an instance from \code{generate} or \code{load}, or a type's tag.}
\item{n, instance, seed}{with a type's tag: the instance to draw.}
}
\value{
A list: \code{N}, and \code{weights} and \code{pairs}, each a list of \code{count},
\code{sum}, \code{min}, \code{max} (in exact hundredths: 1.25 is 125), \code{mean},
\code{std}, and the counts \code{negative}, \code{zero} and \code{positive}.
}
\examples{
s <- stats("III", 100, 1)
s$pairs$min / 100
identical(s, stats(generate("III", 100, 1, threads = 1)))
}
