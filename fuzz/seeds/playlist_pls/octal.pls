[playlist]
numberofentries=010
file1=u1
file2=u2
file9=u9
file10=u10
