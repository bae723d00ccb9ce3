# The package and the library it is linked with state the same version.
expect_equal(as.character(utils::packageVersion("instgen")), library_info()$version)
info <- library_info()
expect_true(info$min_n >= 1 && info$min_n <= info$max_n && info$max_instance >= 1)
expect_equal(info$types, unique(sub("_.*", "", canonical()$name)))
