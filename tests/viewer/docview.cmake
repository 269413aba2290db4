# The viewer's document, view and main frame on real widgets.
