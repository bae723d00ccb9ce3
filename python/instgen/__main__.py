"""python -m instgen: the instgen command that comes with the package."""

from ._command import main

if __name__ == "__main__":
    main()
