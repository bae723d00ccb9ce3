\name{canonical}
\alias{canonical}
\alias{file_name}
\alias{parse_name}
\alias{library_info}
\title{Instance names, the canonical files and the library}
\description{
\code{canonical} lists the canonical files as the programs write them (CR LF), with their
sizes and SHA-256; \code{file_name} names an instance's file and \code{parse_name} reads
such a name back; \code{library_info} gives the library's version and limits.
}
\usage{
canonical()
file_name(type, n, instance, seed = n, compress = "none")
parse_name(path)
library_info()
}
\arguments{
\item{type, n, instance, seed}{the instance, as for \code{generate}.}
\item{compress}{\code{"none"}, or a codec (\code{"zst"}, \code{"gz"}), whose suffix the name
  takes.}
\item{path}{a path whose last component is read.}
}
\value{
\code{canonical}: a data frame of \code{name}, \code{bytes} and \code{sha256} (64
lower-case hex), by type, then N, then instance. \code{file_name}: a string
(\code{"I_3000_1.txt"}; \code{"I_3000_1_s42.txt"} for seed 42). \code{parse_name}: a list
of \code{type}, \code{n}, \code{instance}, \code{seed} and \code{codec}; a path that is not
an instance name raises an \code{instgen_error}. \code{library_info}: a list of
\code{version} (of the library linked), \code{min_n}, \code{max_n}, \code{max_instance} and
\code{types} (the types' tags).
}
\examples{
head(canonical(), 3)
file_name("I", 3000, 1, seed = 42, compress = "zst")
parse_name("data/IV_5000_10.txt.gz")
library_info()$version
}
